#pragma once
// Diagnostics on standard error are one line each; outside text placed in
// one must not be able to end it early or forge a second line.
#include <string>
#include <string_view>

namespace text {

// `s` with every control character escaped: "\n", "\r" and "\t" as those two
// characters, other C0 controls, DEL and the C1 controls as "\xHH" (the code
// point), U+2028 and U+2029 as "\u2028" and "\u2029", and each ill-formed
// UTF-8 byte as "\xHH" (the byte). Everything else, backslashes included,
// stays as it is.
std::string one_line(std::string_view s);

}  // namespace text
