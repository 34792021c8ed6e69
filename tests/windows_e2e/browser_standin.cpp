// The browser as far as the end-to-end test is concerned: appends the
// address it was asked to open, one a line, to the file named by
// NUVRA_E2E_BROWSER_LOG.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t log[MAX_PATH] = {};
  if (argc < 2 || !GetEnvironmentVariableW(L"NUVRA_E2E_BROWSER_LOG", log, MAX_PATH)) return 1;
  FILE* out = _wfopen(log, L"ab");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), bytes, nullptr, nullptr);
    std::fprintf(out, "%s\n", text.c_str());
  }
  std::fclose(out);
  return 0;
}
