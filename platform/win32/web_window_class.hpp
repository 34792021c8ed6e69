#pragma once
// The class of the program's top-level web window: a second start looks
// for it by this class and its title, so another program's window with the
// same title is never taken for ours.
namespace platform::win32 {

inline constexpr const wchar_t* kWebWindowClass = L"NuvraWebWindow";

}  // namespace platform::win32
