#include "command_line.hpp"

namespace platform::win32 {
namespace {

void append_quoted(std::wstring& out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out += arg;
    return;
  }
  out += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quotation mark.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

}  // namespace

std::wstring command_line(const std::vector<std::wstring>& argv) {
  std::wstring out;
  for (const auto& arg : argv) {
    if (!out.empty()) out += L' ';
    append_quoted(out, arg);
  }
  return out;
}

}  // namespace platform::win32
