#pragma once
#include "url/url.hpp"

namespace lib {

// Equal schemes, equal serialized hosts (or both absent) and equal ports once
// a missing port stands for its scheme's default (80 for http, 443 for https).
bool is_same_origin(const url::Url& a, const url::Url& b);

}  // namespace lib
