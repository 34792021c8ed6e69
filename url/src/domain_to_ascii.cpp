/*
 * Turns a decoded domain into its lower-case ASCII form or says why it is invalid. Plain ASCII
 * domains without an "xn--" label just get lower-cased; others are mapped, split at dots, checked
 * label by label and encoded with Punycode where needed. The Unicode form of each label is kept
 * along the way, because the bidirectional rule can be applied only once all labels are known.
 * Forbidden code points are looked for both before and after the conversion.
 */
#include "domain_to_ascii.hpp"

#include <vector>

#include "host_parser.hpp"
#include "label_rules.hpp"
#include "punycode.hpp"
#include "uts46_mapping.hpp"

namespace url::detail {
namespace {

// Gives at least one label, and keeps empty ones: "a..b" yields "a", "", "b". The views point into
// `domain`, which must outlive them.
std::vector<std::u32string_view> split_labels(std::u32string_view domain) {
  std::vector<std::u32string_view> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find(U'.', start);
    if (dot == std::u32string_view::npos) {
      labels.push_back(domain.substr(start));
      return labels;
    }
    labels.push_back(domain.substr(start, dot - start));
    start = dot + 1;
  }
}

bool starts_with_ace_prefix(std::u32string_view label) {
  // OR with 0x20 folds case: 'X' is 0x58 and becomes 0x78, 'x'. No other code points fold to these
  // two letters.
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The text must be ASCII already, since the cast to char would cut larger code points short.
std::string ascii_lowercase(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
  return out;
}

// The validity criteria for a label in Unicode form, with hyphen checks off;
// returns why the label is invalid. `from_punycode` marks a decoded "xn--"
// label, which did not come out of the normalization and so must be
// checked for being in NFC.
const char* label_problem(std::u32string_view label, bool from_punycode) {
  if (starts_with_ace_prefix(label)) return "a Punycode label decodes to another \"xn--\" label";
  // Can only match a decoded label, as the others were split at their dots.
  if (label.find(U'.') != std::u32string_view::npos) return "a label contains a dot";
  if (starts_with_combining_mark(label)) return "a label starts with a combining mark";
  if (from_punycode && to_nfc(label) != label) return "a label is not in normalization form C";
  for (char32_t c : label) {
    if (!is_uts46_valid(c)) return "a label contains a code point not allowed in domain names";
  }
  if (!satisfies_joiner_rules(label)) return "a label has a zero-width joiner out of context";
  return nullptr;
}

std::expected<std::string, std::string> invalid(const char* why) {
  return std::unexpected(std::string(why));
}

// UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength
// off, CheckBidi and CheckJoiners on, non-transitional.
std::expected<std::string, std::string> uts46_to_ascii(std::u32string_view domain) {
  // Mapping comes before splitting because it also turns other full stops, such as U+3002, into
  // ".".
  const auto mapped = uts46_map(domain);
  if (!mapped) return invalid("it contains a code point not allowed in domain names");

  // Owns copies, since a decoded label lives for just one turn of the loop.
  std::vector<std::u32string> unicode_labels;
  std::string result;
  bool first = true;
  for (std::u32string_view label : split_labels(*mapped)) {
    if (!first) result.push_back('.');
    first = false;
    if (starts_with_ace_prefix(label)) {
      if (!is_ascii(label)) return invalid("a Punycode label contains non-ASCII code points");
      const std::string ascii = ascii_lowercase(label);
      auto decoded = punycode_decode(std::string_view(ascii).substr(4));
      if (!decoded) return invalid("a label is not valid Punycode");
      // Refuses needless encodings: "xn--abc-" decodes to plain "abc", which would give one name
      // two spellings.
      if (decoded->empty() || is_ascii(*decoded)) {
        return invalid("a Punycode label does not encode non-ASCII text");
      }
      if (const char* problem = label_problem(*decoded, /*from_punycode=*/true)) {
        return invalid(problem);
      }
      // The label was ASCII from the start, so its lower-cased form is used without encoding it
      // again.
      result += ascii;
      unicode_labels.push_back(std::move(*decoded));
      continue;
    }
    if (const char* problem = label_problem(label, /*from_punycode=*/false)) return invalid(problem);
    if (is_ascii(label)) {
      result += ascii_lowercase(label);
    } else {
      const auto encoded = punycode_encode(label);
      if (!encoded) return invalid("a label is too long to encode");
      result += "xn--" + *encoded;
    }
    unicode_labels.emplace_back(label);
  }

  // One right-to-left label puts every label under the rule, including ASCII ones. Next to a
  // Hebrew label, "1a" fails because it starts with a digit.
  bool bidi_domain = false;
  for (const std::u32string& label : unicode_labels) bidi_domain = bidi_domain || has_bidi_code_point(label);
  if (bidi_domain) {
    for (const std::u32string& label : unicode_labels) {
      if (!satisfies_bidi_rule(label)) return invalid("a label breaks the bidirectional text rule");
    }
  }
  return result;
}

bool has_ace_label(std::u32string_view domain) {
  for (std::u32string_view label : split_labels(domain)) {
    if (starts_with_ace_prefix(label)) return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain) {
  // Forbidden ASCII code points pass through the mapping unchanged, so they
  // can be refused before the costlier steps.
  for (char32_t c : domain) {
    if (is_forbidden_domain_code_point(c)) {
      return std::unexpected("it contains a forbidden code point");
    }
  }
  std::expected<std::string, std::string> result;
  if (is_ascii(domain) && !has_ace_label(domain)) {
    // The Unicode checks can be skipped here: ASCII holds no joiners, combining marks or
    // right-to-left code points.
    result = ascii_lowercase(domain);
  } else {
    result = uts46_to_ascii(domain);
    if (!result) return result;
  }
  // Besides empty input, this catches a domain made up of ignored code points, such as a lone soft
  // hyphen (U+00AD), which map to nothing.
  if (result->empty()) return std::unexpected("it is empty");
  // Mapping can produce characters the input did not have: a full-width solidus (U+FF0F) becomes
  // "/".
  for (char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected("it contains a forbidden code point");
    }
  }
  return result;
}

}  // namespace url::detail
