#include "uts46_mapping.hpp"

#include <idn2.h>
#include <uninorm.h>

#include <cstdlib>
#include <memory>

#include "punycode.hpp"
#include "utf8.hpp"

namespace url::detail {
namespace {

// The four code points whose handling is all that tells non-transitional
// from transitional processing; non-transitional keeps them as they are.
bool is_deviation(char32_t c) { return c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D; }

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

// libidn2 holds the UTS #46 mapping table but offers it only through whole
// lookups, whose IDNA2008 checks (hyphen placement, DNS lengths, symbols
// that UTS #46 allows) are stricter than URL hosts want. Transitional
// lookups skip those checks, so each code point is looked up on its own,
// between two "0"s that keep the hyphen and leading-mark checks quiet, and
// the deviations never reach libidn2. The round-trip check is off because
// it refuses mappings that contain ASCII punctuation, such as "(".
std::optional<std::u32string> map_code_point(char32_t c) {
  if (c < 0x80) return std::u32string(1, c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  if (is_deviation(c)) return std::u32string(1, c);
  std::string probe = "0";
  append_utf8(probe, c);
  probe.push_back('0');
  char* raw = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(probe.c_str()),
                                reinterpret_cast<uint8_t**>(&raw),
                                IDN2_TRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
  const std::unique_ptr<char, Idn2Free> owned(raw);
  if (rc != IDN2_OK || raw == nullptr) return std::nullopt;

  // The answer is dot-separated labels, each ASCII or "xn--" Punycode.
  std::u32string mapped;
  std::string_view rest(raw);
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.starts_with("xn--")) {
      auto decoded = punycode_decode(label.substr(4));
      if (!decoded) return std::nullopt;
      mapped += *decoded;
    } else {
      for (char ch : label) mapped.push_back(static_cast<unsigned char>(ch));
    }
    if (dot == std::string_view::npos) break;
    mapped.push_back('.');
    rest.remove_prefix(dot + 1);
  }
  if (mapped.size() < 2 || mapped.front() != '0' || mapped.back() != '0') return std::nullopt;
  return mapped.substr(1, mapped.size() - 2);
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
  std::size_t length = 0;
  uint32_t* normalized = u32_normalize(UNINORM_NFC, reinterpret_cast<const uint32_t*>(text.data()),
                                       text.size(), nullptr, &length);
  if (normalized == nullptr) return std::u32string(text);
  std::u32string out(reinterpret_cast<const char32_t*>(normalized), length);
  std::free(normalized);
  return out;
}

std::optional<std::u32string> uts46_map(std::u32string_view domain) {
  std::u32string mapped;
  for (char32_t c : domain) {
    auto one = map_code_point(c);
    if (!one) return std::nullopt;
    mapped += *one;
  }
  return to_nfc(mapped);
}

bool is_uts46_valid(char32_t code_point) {
  const auto mapped = map_code_point(code_point);
  return mapped && mapped->size() == 1 && (*mapped)[0] == code_point;
}

}  // namespace url::detail
