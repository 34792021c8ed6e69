#pragma once
#include <string>
#include <string_view>

namespace oauth {

// `bytes` as valid UTF-8: each maximal ill-formed subpart becomes U+FFFD,
// the way browsers decode.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace oauth
