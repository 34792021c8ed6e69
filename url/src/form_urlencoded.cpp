/*
 * Converts between form-encoded text and name-value pairs. Parsing splits at "&" and the first "="
 * before decoding, so an escaped separator stays part of its name or value; serializing encodes
 * both halves before joining them.
 */
#include "percent_encoding.hpp"
#include "url/url.hpp"
#include "utf8.hpp"

namespace url::form {
namespace {

std::string decode_component(std::string_view bytes) {
  std::string with_spaces(bytes);
  for (char& ch : with_spaces) {
    // Must come before percent-decoding, so that an escaped plus survives: "a%2Bb+c" becomes "a+b
    // c".
    if (ch == '+') ch = ' ';
  }
  return detail::encode_utf8(detail::decode_utf8(detail::percent_decode(with_spaces)));
}

}  // namespace

Pairs parse(std::string_view input) {
  Pairs pairs;
  std::size_t start = 0;
  // `start` may equal the size, as after a final "&"; that pass finds an empty sequence, and start
  // = end + 1 then ends the loop.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view sequence = input.substr(start, end - start);
    start = end + 1;
    if (sequence.empty()) continue;
    const std::size_t equals = sequence.find('=');
    // Without "=", `equals` is npos and the whole sequence is the name. "a=b=c" gives "a" and
    // "b=c".
    const std::string_view name = sequence.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
    pairs.emplace_back(decode_component(name), decode_component(value));
  }
  return pairs;
}

std::string encode(std::string_view text) {
  std::string out;
  detail::append_percent_encoded_bytes(out, text, detail::EncodeSet::kFormUrlencoded,
                                       /*space_as_plus=*/true);
  return out;
}

std::string serialize(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // A written pair leaves at least "=", so `out` is empty only before the first one.
    if (!out.empty()) out.push_back('&');
    out += encode(name);
    out.push_back('=');
    out += encode(value);
  }
  return out;
}

}  // namespace url::form
