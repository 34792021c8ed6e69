// Stand-ins for the update test, copied under these names:
//   tasklist.exe  lists the program's process ("Nuvra_Parlora.exe <pid>")
//                 while the file named by NUVRA_TEST_RUNNING_MARKER exists
//                 (Wine's tasklist lists nothing)
//   timeout.exe   waits a fifth of a second (Wine has no timeout)
//   any other     a program that was started: appends the tag at the end of
//                 its own file (the text after the last line feed) as one
//                 line to the file named by NUVRA_TEST_STARTED_LOG
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

int started_program(const std::wstring& self) {
  std::ifstream in(std::filesystem::path(self), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tag = bytes.substr(bytes.find_last_of('\n') + 1);
  const std::wstring log = environment(L"NUVRA_TEST_STARTED_LOG");
  if (log.empty()) return 1;
  std::ofstream(std::filesystem::path(log), std::ios::binary | std::ios::app) << tag << "\n";
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (_wcsicmp(name.c_str(), L"timeout.exe") == 0) {
    Sleep(200);
    return 0;
  }
  if (_wcsicmp(name.c_str(), L"tasklist.exe") != 0) return started_program(self);
  // tasklist /FI "PID eq <pid>"
  const std::wstring marker = environment(L"NUVRA_TEST_RUNNING_MARKER");
  if (marker.empty()) return 1;
  if (argc < 3 || GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  const wchar_t* filter = argv[2];
  const wchar_t* pid = wcsrchr(filter, L' ');
  std::printf("Nuvra_Parlora.exe %ls\n", pid ? pid + 1 : filter);
  return 0;
}
