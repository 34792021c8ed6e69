#pragma once
#include <string>
#include <string_view>

namespace update {

// `text` as a JSON string literal in double quotation marks: quotation mark
// and reverse solidus escaped, \b \t \n \f \r for those controls, \u00xx
// (lower-case hex) for the other characters below U+0020; every other byte,
// the solidus, U+007F and non-ASCII included, is copied unchanged.
std::string json_string_literal(std::string_view text);

// Appends the same literal to `out`.
void append_json_string_literal(std::string& out, std::string_view text);

}  // namespace update
