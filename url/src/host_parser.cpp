/*
 * Sorts a host into one of three kinds and serializes it. A leading "[" means IPv6, whatever
 * `is_opaque` says; after that, opaque hosts are just checked and escaped, while others are
 * percent-decoded and go through domain_to_ascii. An ASCII result that ends in a number must then
 * parse as IPv4, or the host fails.
 */
#include "host_parser.hpp"

#include "domain_to_ascii.hpp"
#include "ip_address.hpp"
#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace url::detail {

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // "%" is refused here but not in opaque hosts, which keep their escapes.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

namespace {

std::expected<std::string, std::string> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) {
      return std::unexpected("it contains a forbidden code point");
    }
  }
  std::string out;
  for (char32_t c : input) append_percent_encoded(out, c, EncodeSet::kC0Control);
  return out;
}

}  // namespace

std::expected<std::string, std::string> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) {
      return std::unexpected("IPv6 address is missing its closing \"]\"");
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (is_opaque) return parse_opaque_host(input);

  // Escapes stand for bytes, so the text goes through UTF-8 and back. Decoding happens once:
  // "%2541" becomes "%41", whose "%" is then refused.
  const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return ascii_domain;
  // Tested after the mapping, so full-width digits already count as ASCII ones.
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace url::detail
