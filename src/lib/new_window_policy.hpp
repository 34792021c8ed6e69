#pragma once
#include <string>

namespace lib {

// A page asked for a new top-level window. The program never opens one:
// web addresses go to the user's browser, anything else is dropped.
void handle_new_window_request(const std::string& target);

}  // namespace lib
