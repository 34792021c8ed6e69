#pragma once

namespace lib {

inline constexpr char MAIN_WINDOW_LABEL[] = "main";

}  // namespace lib
