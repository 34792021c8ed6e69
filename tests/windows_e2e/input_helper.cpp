// What the end-to-end test does on the Wine desktop, one command a run:
//   key <virtual key> down|up       a key, through SendInput
//   button <1|2> down|up            a side button (XBUTTON1/2), through SendInput
//   tray-menu <pid> <item from the bottom>
//                                   right-clicks the program's tray icon (the
//                                   message the notification area sends) and
//                                   picks an item of the menu that opens, with
//                                   the arrow keys and Return as a user can
//   answer-box <caption> yes|no|ok  answers the message box of that caption
//                                   (any program's); prints its text
//   count-boxes <caption>           prints how many message boxes of that
//                                   caption are open (any program's), at once
//   url-handler <http> <https>      makes these command lines the handlers of
//                                   http and https addresses; prints the old
//                                   ones, one a line (empty: none)
//   folders                         prints the roaming and the local
//                                   application data folders, one a line
// Exit status 0 on success; 1 with the reason on standard error.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "notify_icon_tray.hpp"
#include "support/wide_text.hpp"
#include "win32_test_support.hpp"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "input_helper: %s (error %lu)\n", what, GetLastError());
  return 1;
}

bool send(INPUT input) { return SendInput(1, &input, sizeof input) == 1; }

bool key(WORD vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return send(input);
}

bool button(int which, bool down) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.mouseData = which == 1 ? XBUTTON1 : XBUTTON2;
  input.mi.dwFlags = down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
  return send(input);
}

struct Search {
  DWORD pid;
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK find_window(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  if ((search->pid == 0 || pid == search->pid) && wcscmp(cls, search->cls) == 0 &&
      (search->pid != 0 || IsWindowVisible(window))) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND wait_for_window(DWORD pid, const wchar_t* cls) {
  for (int tries = 0; tries < 200; ++tries) {
    Search search{pid, cls, nullptr};
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(25);
  }
  return nullptr;
}

int tray_menu(DWORD pid, int from_bottom) {
  // The tray's own window class (notify_icon_tray.cpp).
  HWND tray = wait_for_window(pid, L"NuvraTrayWindow");
  if (!tray) return fail("the program has no tray window");
  PostMessageW(tray, platform::win32::NotifyIconTray::kIconMessage, 0, WM_RBUTTONUP);
  // The open menu, any program's (only the one program shows one).
  if (!wait_for_window(0, L"#32768")) return fail("no menu opened");
  for (int i = 0; i < from_bottom; ++i) {
    if (!key(VK_UP, true) || !key(VK_UP, false)) return fail("SendInput");
    Sleep(50);
  }
  if (!key(VK_RETURN, true) || !key(VK_RETURN, false)) return fail("SendInput");
  return 0;
}

std::wstring read_default(const wchar_t* key_path) {
  wchar_t value[2048] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key_path, nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) {
    return L"";
  }
  return value;
}

struct BoxCount {
  const wchar_t* caption;
  int count;
};

BOOL CALLBACK count_box(HWND window, LPARAM param) {
  auto* counting = reinterpret_cast<BoxCount*>(param);
  wchar_t cls[64] = {}, title[256] = {};
  GetClassNameW(window, cls, 64);
  GetWindowTextW(window, title, 256);
  if (wcscmp(cls, L"#32770") == 0 && wcscmp(title, counting->caption) == 0) ++counting->count;
  return TRUE;
}

int count_boxes(const wchar_t* caption) {
  BoxCount counting{caption, 0};
  EnumWindows(count_box, reinterpret_cast<LPARAM>(&counting));
  std::printf("%d\n", counting.count);
  return 0;
}

int answer_box(const wchar_t* caption, int button) {
  HWND box = win32_test::find_message_box(caption);
  if (!box) return fail("no such message box");
  const auto seen = win32_test::read_message_box(box);
  const std::string text = platform::win32::to_utf8(seen.text);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  win32_test::press(box, button);
  return 0;
}

int url_handler(const wchar_t* http, const wchar_t* https) {
  for (const auto& [scheme, command] : {std::pair{L"http", http}, std::pair{L"https", https}}) {
    const std::wstring path = std::wstring(scheme) + L"\\shell\\open\\command";
    std::wprintf(L"%ls\n", read_default(path.c_str()).c_str());
    HKEY key_handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_handle,
                        nullptr) != ERROR_SUCCESS) {
      return fail("cannot open the handler's key");
    }
    const DWORD bytes = static_cast<DWORD>((wcslen(command) + 1) * sizeof(wchar_t));
    const LSTATUS set = RegSetValueExW(key_handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), bytes);
    RegCloseKey(key_handle);
    if (set != ERROR_SUCCESS) return fail("cannot set the handler");
  }
  return 0;
}

int folders() {
  for (const KNOWNFOLDERID* id : {&FOLDERID_RoamingAppData, &FOLDERID_LocalAppData}) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(*id, 0, nullptr, &path))) return fail("SHGetKnownFolderPath");
    std::wprintf(L"%ls\n", path);
    CoTaskMemFree(path);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"key" && argc == 4) {
    return key(static_cast<WORD>(wcstoul(argv[2], nullptr, 0)), wcscmp(argv[3], L"down") == 0) ? 0 : fail("SendInput");
  }
  if (command == L"button" && argc == 4) {
    return button(_wtoi(argv[2]), wcscmp(argv[3], L"down") == 0) ? 0 : fail("SendInput");
  }
  if (command == L"tray-menu" && argc == 4) return tray_menu(wcstoul(argv[2], nullptr, 0), _wtoi(argv[3]));
  if (command == L"answer-box" && argc == 4) {
    const int button = wcscmp(argv[3], L"yes") == 0 ? IDYES : wcscmp(argv[3], L"ok") == 0 ? IDOK : IDNO;
    return answer_box(argv[2], button);
  }
  if (command == L"count-boxes" && argc == 3) return count_boxes(argv[2]);
  if (command == L"url-handler" && argc == 4) return url_handler(argv[2], argv[3]);
  if (command == L"folders" && argc == 2) return folders();
  std::fprintf(stderr, "input_helper: unknown command\n");
  return 2;
}
