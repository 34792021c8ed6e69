#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "system/command_line.hpp"

namespace platform {
namespace {

constexpr std::string_view kScriptVariable = "NUVRA_BATCH_SCRIPT";

std::wstring upper(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

// A variable's name up to its "=" (the drive entries "=C:=C:\..." keep their
// leading "=").
std::wstring_view name_of(std::wstring_view entry) {
  const auto end = entry.find(L'=', 1);
  return entry.substr(0, end);
}

// Ours with `added` in place of any variable of the same name (names are
// not case-sensitive), sorted by name as CreateProcessW wants it.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> replaced;
  for (const auto& [name, value] : added) {
    entries.push_back(win32::to_wide(name) + L"=" + win32::to_wide(value));
    replaced.push_back(upper(win32::to_wide(name)));
  }
  if (wchar_t* ours = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = ours; *entry; entry += wcslen(entry) + 1) {
      const std::wstring name = upper(name_of(entry));
      if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(ours);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return upper(name_of(a)) < upper(name_of(b));
  });
  std::wstring block;
  for (const auto& entry : entries) block += entry + L'\0';
  block += L'\0';
  return block;
}

Result<std::wstring> system_cmd() {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return failure("cannot find the system folder: " + win32::last_error_text());
  folder.resize(length);
  return folder + L"\\cmd.exe";
}

}  // namespace

// cmd by bare name is looked up in the program's and the current folder
// first, where anyone may have put a cmd.exe. Handles are not inherited: the
// script outlives us and must not keep our files, sockets or pipes open.
Result<> run_batch_script_detached(const std::filesystem::path& script,
                                   const std::vector<std::pair<std::string, std::string>>& environment) {
  auto cmd = system_cmd();
  if (!cmd) return std::unexpected(cmd.error());
  // cmd expands variables in its own command line, so a "%" in the path
  // (a user's name may have one) would change it: the path comes through a
  // variable, expanded once. With more than two quotation marks after /C,
  // cmd drops only the first and the last: the path stays quoted, "&" or
  // "(" included.
  auto variables = environment;
  variables.emplace_back(std::string(kScriptVariable), win32::to_utf8(script.wstring()));
  std::wstring line = win32::command_line({*cmd}) + L" /C \"\"%" + win32::to_wide(kScriptVariable) + L"%\"\"";
  std::wstring block = environment_block(variables);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(cmd->c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process)) {
    return failure("cannot start '" + win32::to_utf8(*cmd) + "': " + win32::last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace platform
