#pragma once
// The system's own words for a Win32 or COM failure, as UTF-8, in the form
// the platform layer's errors use: "<description> (os error <number>)".
#include <cstdint>
#include <string>

namespace platform::win32 {

// GetLastError / WSAGetLastError codes.
std::string os_error_text(std::uint32_t code);
// The calling thread's GetLastError().
std::string last_error_text();
// An HRESULT: "<description> (HRESULT 0x80070002)"; an unknown one keeps
// only the number.
std::string hresult_text(long hresult);

}  // namespace platform::win32
