// Stand-ins for the two commands Wine lacks, copied under their names next
// to the script's working folder by the update test:
//   tasklist.exe  lists the program's process ("Nuvra_Parlora.exe <pid>")
//                 while the file named by NUVRA_TEST_RUNNING_MARKER exists
//   timeout.exe   waits a fifth of a second
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (_wcsicmp(name.c_str(), L"timeout.exe") == 0) {
    Sleep(200);
    return 0;
  }
  // tasklist /FI "PID eq <pid>"
  wchar_t marker[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"NUVRA_TEST_RUNNING_MARKER", marker, MAX_PATH)) return 1;
  if (argc < 3 || GetFileAttributesW(marker) == INVALID_FILE_ATTRIBUTES) return 0;
  const wchar_t* filter = argv[2];
  const wchar_t* pid = wcsrchr(filter, L' ');
  std::printf("Nuvra_Parlora.exe %ls\n", pid ? pid + 1 : filter);
  return 0;
}
