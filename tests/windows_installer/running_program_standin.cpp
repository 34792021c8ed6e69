// Plays an installed, running Nuvra Parlora for the setup program's tests: a
// window of the main window's class and title, in the installed executable's
// place. It writes what it was asked into the file named by its argument and,
// unless started with "stay", ends when Windows' end-session messages say so.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring log_path;
bool stay = false;

void note(const char* line) {
  if (FILE* log = _wfopen(log_path.c_str(), L"ab")) {
    std::fputs(line, log);
    std::fputc('\n', log);
    std::fclose(log);
  }
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      note((lparam & ENDSESSION_CLOSEAPP) ? "query-end-session close-app" : "query-end-session");
      return stay ? FALSE : TRUE;
    case WM_ENDSESSION:
      note(wparam ? "end-session" : "end-session cancelled");
      if (wparam && !stay) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 2) return 2;
  log_path = args[1];
  stay = count > 2 && std::wstring(args[2]) == L"stay";

  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = procedure;
  cls.hInstance = instance;
  cls.lpszClassName = L"NuvraWebWindow";
  if (!RegisterClassExW(&cls)) return 3;
  // Hidden, as the window is while the program sits in the tray.
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"Nuvra Parlora", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return 4;
  note("running");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  note("ended");
  return 0;
}
