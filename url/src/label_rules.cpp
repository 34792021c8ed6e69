/*
 * Checks domain labels against the joiner and bidirectional text rules, using the Unicode
 * properties from libunistring. The functions keep no state and look at one label at a time.
 * Whether the bidirectional rule applies depends on the whole domain, so the caller asks
 * has_bidi_code_point about every label before it calls satisfies_bidi_rule on any.
 */
#include "label_rules.hpp"

#include <unictype.h>

namespace url::detail {
namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool is_virama(char32_t c) { return uc_combining_class(c) == UC_CCC_VR; }

int joining_type(char32_t c) { return uc_joining_type(c); }

// (Joining_Type:{L,D})(Joining_Type:T)* before, (Joining_Type:T)*(Joining_Type:{R,D}) after.
bool joins_around(std::u32string_view label, std::size_t at) {
  bool before = false;
  // Walks left from the joiner, skipping transparent code points; the first other one decides. If
  // there is none, `before` stays false.
  for (std::size_t i = at; i-- > 0;) {
    const int type = joining_type(label[i]);
    if (type == UC_JOINING_TYPE_T) continue;
    before = type == UC_JOINING_TYPE_L || type == UC_JOINING_TYPE_D;
    break;
  }
  if (!before) return false;
  for (std::size_t i = at + 1; i < label.size(); ++i) {
    const int type = joining_type(label[i]);
    if (type == UC_JOINING_TYPE_T) continue;
    return type == UC_JOINING_TYPE_R || type == UC_JOINING_TYPE_D;
  }
  return false;
}

}  // namespace

bool satisfies_joiner_rules(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != kZeroWidthNonJoiner && c != kZeroWidthJoiner) continue;
    // After a virama both joiners are allowed; the second way, between joining letters, is open to
    // the non-joiner alone.
    if (i > 0 && is_virama(label[i - 1])) continue;
    if (c == kZeroWidthNonJoiner && joins_around(label, i)) continue;
    return false;
  }
  return true;
}

bool has_bidi_code_point(std::u32string_view label) {
  for (char32_t c : label) {
    const int bidi = uc_bidi_class(c);
    // European digits (EN) do not count, so "abc1" does not make a domain bidirectional.
    if (bidi == UC_BIDI_R || bidi == UC_BIDI_AL || bidi == UC_BIDI_AN) return true;
  }
  return false;
}

bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) return true;
  const int first = uc_bidi_class(label[0]);
  // The first code point sets the direction. A leading digit is EN and fails, though the same
  // label is fine in a domain with no right-to-left text.
  if (first != UC_BIDI_L && first != UC_BIDI_R && first != UC_BIDI_AL) return false;
  const bool rtl = first != UC_BIDI_L;

  // The last code point that is not a non-spacing mark.
  std::size_t end = label.size();
  while (end > 0 && uc_bidi_class(label[end - 1]) == UC_BIDI_NSM) --end;
  if (end == 0) return false;
  const int last = uc_bidi_class(label[end - 1]);

  bool has_en = false;
  bool has_an = false;
  for (char32_t c : label) {
    const int bidi = uc_bidi_class(c);
    has_en = has_en || bidi == UC_BIDI_EN;
    has_an = has_an || bidi == UC_BIDI_AN;
    // These classes may appear in labels of either direction.
    const bool shared = bidi == UC_BIDI_EN || bidi == UC_BIDI_ES || bidi == UC_BIDI_CS ||
                        bidi == UC_BIDI_ET || bidi == UC_BIDI_ON || bidi == UC_BIDI_BN ||
                        bidi == UC_BIDI_NSM;
    const bool allowed = rtl ? shared || bidi == UC_BIDI_R || bidi == UC_BIDI_AL || bidi == UC_BIDI_AN
                             : shared || bidi == UC_BIDI_L;
    if (!allowed) return false;
  }
  if (rtl) {
    // A right-to-left label may use European or Arabic digits, but not both. Left-to-right labels
    // need no such test, as AN was refused in the loop.
    if (has_en && has_an) return false;
    return last == UC_BIDI_R || last == UC_BIDI_AL || last == UC_BIDI_EN || last == UC_BIDI_AN;
  }
  // Trailing marks were skipped when finding `last`, so a letter or digit followed by accents
  // still counts as a proper ending.
  return last == UC_BIDI_L || last == UC_BIDI_EN;
}

bool starts_with_combining_mark(std::u32string_view label) {
  // Category M covers non-spacing, spacing and enclosing marks alike.
  return !label.empty() && uc_is_general_category(label[0], UC_CATEGORY_M);
}

}  // namespace url::detail
