#pragma once
// The contextual rules UTS #46 applies to labels in Unicode form: joiners
// (RFC 5892 appendix A) and the Bidi rule (RFC 5893 section 2).
#include <string_view>

namespace url::detail {

bool satisfies_joiner_rules(std::u32string_view label);

// A domain with any right-to-left or Arabic-number code point.
bool has_bidi_code_point(std::u32string_view label);
bool satisfies_bidi_rule(std::u32string_view label);

bool starts_with_combining_mark(std::u32string_view label);

}  // namespace url::detail
