// The setup program and its uninstaller as a user or an administrator runs
// them, in a Wine prefix made for this run (installer_test.sh).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/wide_text.hpp"
#include "win32_test_support.hpp"

namespace fs = std::filesystem;

namespace {

// Read below HKEY_CURRENT_USER throughout, as the program is installed for one user.
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.nuvra.parlora";
constexpr const wchar_t* kUninstaller = L"Uninstall Nuvra Parlora.exe";

// An unset variable gives an empty path, which SetUp then rejects because it names no regular
// file.
fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(platform::win32::to_wide(value)) : fs::path();
}

fs::path known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  // The buffer has to be freed whether or not the call succeeded, and freeing a null pointer does
  // nothing.
  CoTaskMemFree(path);
  return folder;
}

fs::path install_dir() { return known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Nuvra Parlora"; }
fs::path start_menu_shortcut() { return known_folder(FOLDERID_Programs) / L"Nuvra Parlora.lnk"; }
fs::path desktop_shortcut() { return known_folder(FOLDERID_Desktop) / L"Nuvra Parlora.lnk"; }
fs::path settings_file() { return known_folder(FOLDERID_RoamingAppData) / L"com.nuvra.parlora" / L"settings.json"; }
// One file deep inside the web profile stands for the whole of it. TearDown goes up from here to
// the program's folder, so the depth of this path matters there.
fs::path profile_file() {
  return known_folder(FOLDERID_LocalAppData) / L"com.nuvra.parlora" / L"WebView2" / L"Local State";
}

// Bytes are compared, so the file is opened as binary and no line ends are converted. A file that
// cannot be opened reads as empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a program and waits for it and everything it starts: the uninstaller
// copies itself to the temp folder and hands over to that copy.
DWORD run_to_end(const fs::path& program, const std::wstring& arguments, DWORD millis = 120000) {
  // Processes started by a member of a job join it too, so the job covers the uninstaller's copy,
  // whose process handle this function never gets.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Started suspended so that it is in the job before it runs its first instruction; otherwise a
  // child started early could escape the job and the wait.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &info)) {
    CloseHandle(job);
    // As a DWORD this is 4294967295, which matches neither the 0 nor the 2 that the cases expect,
    // so a failed start fails the case.
    return static_cast<DWORD>(-1);
  }
  AssignProcessToJobObject(job, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, millis);
  // Stays STILL_ACTIVE if the program outlasts the wait. The code is that of the program started
  // here, not of a process it hands over to.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  // The first process may end long before its copy has finished, so the job is polled until it is
  // empty. The limit applies to each of the two waits: with 120000 they may take up to 240 seconds
  // together.
  win32_test::wait_until(
      [&] {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr);
        return accounting.ActiveProcesses == 0;
      },
      std::chrono::milliseconds(millis));
  // This job has no limit that ends its processes, so closing the handle ends nothing, unlike in
  // StartedInJob.
  CloseHandle(job);
  return code;
}

// Empty if the key or value is missing, is not a plain string or does not fit the buffer. The size
// is given in bytes, and RegGetValueW makes sure that the string is terminated.
std::optional<std::wstring> uninstall_value(const wchar_t* name) {
  wchar_t buffer[2048];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

// The same for a DWORD value; a value of another type counts as missing.
std::optional<DWORD> uninstall_number(const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

bool uninstall_key_exists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Every file and folder of the user's profile, the temp folder left out: the
// uninstaller's copy of itself stays there until the next restart, as
// Windows removes it then.
std::set<std::wstring> profile_tree() {
  const fs::path root = known_folder(FOLDERID_Profile);
  wchar_t temp_buffer[MAX_PATH + 1];
  const fs::path temp = fs::path(std::wstring(temp_buffer, GetTempPathW(MAX_PATH + 1, temp_buffer))).parent_path();
  std::set<std::wstring> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path() == temp) {
      // Without this the loop would skip the folder itself but still list what is in it.
      it.disable_recursion_pending();
      continue;
    }
    // A link is listed but not entered, as it may lead out of the profile.
    if (it->is_symlink(error)) it.disable_recursion_pending();
    entries.insert(fs::relative(it->path(), root).wstring());
  }
  return entries;
}

// What is in the first set and not in the second, so the order of the arguments matters: (after,
// before) gives what was added, (before, after) what was removed. std::set keeps its entries
// sorted, as set_difference requires.
std::vector<std::wstring> difference(const std::set<std::wstring>& a, const std::set<std::wstring>& b) {
  std::vector<std::wstring> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::string listing(const std::vector<std::wstring>& entries) {
  std::string text;
  for (const auto& entry : entries) text += platform::win32::to_utf8(entry) + "\n";
  return text;
}

class Installer : public ::testing::Test {
 protected:
  // The first window of a prefix starts Wine's desktop process; started from
  // inside a job it would stay in it and keep every wait for the job waiting.
  static void SetUpTestSuite() {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (window) DestroyWindow(window);
  }
  void SetUp() override {
    setup_ = env_path("NUVRA_SETUP");
    old_setup_ = env_path("NUVRA_OLD_SETUP");
    release_exe_ = env_path("NUVRA_RELEASE_EXE");
    release_loader_ = env_path("NUVRA_RELEASE_LOADER");
    ASSERT_TRUE(fs::is_regular_file(setup_)) << "NUVRA_SETUP names the setup program";
    ASSERT_TRUE(fs::is_regular_file(old_setup_)) << "NUVRA_OLD_SETUP names an older setup program";
    ASSERT_TRUE(fs::is_regular_file(release_exe_) && fs::is_regular_file(release_loader_));
    // Leftovers of an earlier install would let a case pass without the setup program having done
    // its work.
    ASSERT_FALSE(fs::exists(install_dir())) << "each case starts without an install";
  }
  void TearDown() override {
    // What a case left is removed the way a user would, so the next starts clean.
    if (fs::exists(install_dir() / kUninstaller)) run_to_end(install_dir() / kUninstaller, L"/S");
    // The silent uninstall keeps the user's data, so that is deleted here. Errors are ignored
    // because most cases leave some of these folders unmade.
    std::error_code ignored;
    fs::remove_all(install_dir(), ignored);
    fs::remove_all(settings_file().parent_path(), ignored);
    // Two levels up from the file: the program's folder in the local data, which holds the
    // WebView2 folder.
    fs::remove_all(profile_file().parent_path().parent_path(), ignored);
  }

  fs::path setup_, old_setup_, release_exe_, release_loader_;
};

TEST_F(Installer, SilentInstallAndUninstallLeaveTheProfileAsItWas) {
  // Taken before the install, as it is the measure for what the uninstaller must restore.
  const auto before = profile_tree();
  ASSERT_EQ(run_to_end(setup_, L"/S"), 0u);

  const fs::path dir = install_dir();
  // Compared byte by byte with the release build, so an outdated program packed into the setup is
  // noticed.
  EXPECT_EQ(read_file(dir / L"Nuvra_Parlora.exe"), read_file(release_exe_));
  EXPECT_EQ(read_file(dir / L"WebView2Loader.dll"), read_file(release_loader_));
  EXPECT_TRUE(fs::is_regular_file(dir / kUninstaller));
  EXPECT_TRUE(fs::is_regular_file(start_menu_shortcut()));
  EXPECT_FALSE(fs::exists(desktop_shortcut())) << "a silent install adds no desktop icon unless asked";

  // The path contains spaces, so Windows can only run the registered command if it is quoted; the
  // switch for the silent form comes after the closing quote.
  const std::wstring quoted = L"\"" + (dir / kUninstaller).wstring() + L"\"";
  EXPECT_EQ(uninstall_value(L"DisplayName"), L"Nuvra Parlora");
  EXPECT_EQ(uninstall_value(L"DisplayVersion"), platform::win32::to_wide(std::getenv("NUVRA_VERSION")));
  EXPECT_EQ(uninstall_value(L"Publisher"), L"Nuvra");
  EXPECT_EQ(uninstall_value(L"DisplayIcon"), L"\"" + (dir / L"Nuvra_Parlora.exe").wstring() + L"\",0");
  EXPECT_EQ(uninstall_value(L"InstallLocation"), dir.wstring());
  EXPECT_EQ(uninstall_value(L"UninstallString"), quoted);
  EXPECT_EQ(uninstall_value(L"QuietUninstallString"), quoted + L" /S");
  auto size = uninstall_number(L"EstimatedSize");
  // Asserted, not just expected, because the value is used in the next check.
  ASSERT_TRUE(size.has_value());
  // In KiB: at least the two program files.
  EXPECT_GE(*size * 1024ull, fs::file_size(release_exe_) + fs::file_size(release_loader_));

  // A copy for the signature check of the uninstaller (installer_test.sh).
  if (auto out = env_path("NUVRA_UNINSTALLER_COPY"); !out.empty()) fs::copy_file(dir / kUninstaller, out);

  ASSERT_EQ(run_to_end(dir / kUninstaller, L"/S"), 0u);
  EXPECT_FALSE(uninstall_key_exists());
  const auto after = profile_tree();
  // Both directions are compared: a file left behind and a file of the user's removed by mistake
  // are different faults, and each gets its own list in the message.
  EXPECT_EQ(difference(after, before), std::vector<std::wstring>{}) << "left behind:\n" << listing(difference(after, before));
  EXPECT_EQ(difference(before, after), std::vector<std::wstring>{}) << "removed:\n" << listing(difference(before, after));
}

TEST_F(Installer, DesktopShortcutWhenAsked) {
  // Also shows that the uninstaller removes a shortcut which a plain silent install does not
  // create.
  ASSERT_EQ(run_to_end(setup_, L"/S /DESKTOPSHORTCUT"), 0u);
  EXPECT_TRUE(fs::is_regular_file(desktop_shortcut()));
  ASSERT_EQ(run_to_end(install_dir() / kUninstaller, L"/S"), 0u);
  EXPECT_FALSE(fs::exists(desktop_shortcut()));
  EXPECT_FALSE(fs::exists(start_menu_shortcut()));
}

TEST_F(Installer, InstallOverAnOlderVersionReplacesItAndKeepsTheUsersData) {
  const auto before = profile_tree();
  ASSERT_EQ(run_to_end(old_setup_, L"/S"), 0u);
  ASSERT_EQ(uninstall_value(L"DisplayVersion"), L"0.1.0");
  // Makes sure that the older program really differs; otherwise the later comparison would hold
  // even if nothing had been replaced.
  ASSERT_NE(read_file(install_dir() / L"Nuvra_Parlora.exe"), read_file(release_exe_));
  // Written between the two installs, as a user's settings would be, and compared as exact text so
  // that even a reformatted file is noticed.
  const std::string settings = "{\n  \"base_url\": \"https://example.test\",\n  \"ptt_binding\": \"mouse:1\"\n}\n";
  write_file(settings_file(), settings);
  write_file(profile_file(), "{}");

  ASSERT_EQ(run_to_end(setup_, L"/S"), 0u);
  EXPECT_EQ(uninstall_value(L"DisplayVersion"), platform::win32::to_wide(std::getenv("NUVRA_VERSION")));
  EXPECT_EQ(read_file(install_dir() / L"Nuvra_Parlora.exe"), read_file(release_exe_));
  EXPECT_EQ(read_file(settings_file()), settings);

  // A silent uninstall keeps the settings and the web profile, and only them.
  ASSERT_EQ(run_to_end(install_dir() / kUninstaller, L"/S"), 0u);
  EXPECT_EQ(read_file(settings_file()), settings);
  EXPECT_EQ(read_file(profile_file()), "{}");
  auto left = difference(profile_tree(), before);
  // Keeps only the entries that belong to the user's data. The full list equals this one only if
  // nothing else was left: a remaining Programs\Nuvra Parlora folder would be in the full list but
  // not here.
  std::erase_if(left, [](const std::wstring& entry) {
    return entry.find(L"com.nuvra.parlora") == std::wstring::npos;
  });
  EXPECT_EQ(difference(profile_tree(), before), left) << "left behind besides the user's data:\n"
                                                       << listing(difference(profile_tree(), before));
}

// Wine has no WebView2 runtime: the installed program starts and says so.
TEST_F(Installer, InstalledProgramStartsAndTellsOfTheMissingRuntime) {
  if (!win32_test::running_under_wine()) GTEST_SKIP() << "a real Windows may have the runtime";
  ASSERT_EQ(run_to_end(setup_, L"/S"), 0u);
  const fs::path exe = install_dir() / L"Nuvra_Parlora.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L"\"" + exe.wstring() + L"\"";
  // Started directly and not through run_to_end(), which would wait for a program that is itself
  // waiting for its box to be answered.
  ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(info.hThread);
  HWND box = win32_test::find_message_box(L"Nuvra Parlora");
  ASSERT_NE(box, nullptr) << "no message box";
  const std::string text = platform::win32::to_utf8(win32_test::read_message_box(box).text);
  EXPECT_NE(text.find("WebView2 Runtime is missing"), std::string::npos) << text;
  win32_test::press(box, IDOK);
  // The program has to end on its own once the box is closed.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
}

// A dialog of the setup program or the uninstaller ("#32770", as their
// wizard pages are too) whose text holds `needle`.
HWND find_box_saying(const std::wstring& caption, const std::wstring& needle) {
  // EnumWindows takes a plain function, so the lambda cannot capture; what it needs travels in
  // this struct through the LPARAM.
  struct Search {
    const std::wstring& caption;
    const std::wstring& needle;
    HWND found = nullptr;
  } search{caption, needle};
  HWND found = nullptr;
  win32_test::wait_until([&] {
    // Cleared for each try, so a window found earlier is not taken for a current one.
    search.found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* search = reinterpret_cast<Search*>(context);
          wchar_t cls[32] = {};
          GetClassNameW(window, cls, 32);
          // NSIS ends its captions with a space.
          if (std::wstring(cls) != L"#32770" || !win32_test::window_text(window).starts_with(search->caption))
            return TRUE;
          // Several dialogs can share the caption, the wizard among them, so the text decides.
          // TRUE goes on to the next window, FALSE ends the search.
          if (win32_test::read_message_box(window).text.find(search->needle) == std::wstring::npos) return TRUE;
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return (found = search.found) != nullptr;
  });
  // Null if no such dialog appeared in time; the callers assert on it.
  return found;
}

// The wizard: the dialog of that caption with the Next button (id 1).
HWND wizard(const std::wstring& caption) {
  // Passed through the LPARAM as in find_box_saying().
  struct Search {
    const std::wstring& caption;
    HWND found = nullptr;
  } search{caption};
  win32_test::wait_until([&] {
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* search = reinterpret_cast<Search*>(context);
          wchar_t cls[32] = {};
          GetClassNameW(window, cls, 32);
          // The button and visibility tests leave out message boxes of the same caption without
          // such a button, and a wizard that is not on the screen yet.
          if (std::wstring(cls) != L"#32770" || !win32_test::window_text(window).starts_with(search->caption) ||
              !GetDlgItem(window, 1) || !IsWindowVisible(window))
            return TRUE;
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

// The wizard's own Next / Install / Uninstall / Finish button.
void press_next(HWND window) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0); }

// Waits until that button reads `label` (the page has changed), then presses it.
bool press_when(HWND window, const std::wstring& label) {
  // The label only has to be contained, so a button that reads "&Next >" matches "Next". It must
  // be enabled as well, since a press on a disabled button would be lost.
  if (!win32_test::wait_until([&] {
        HWND button = GetDlgItem(window, 1);
        return button && IsWindowEnabled(button) && win32_test::window_text(button).find(label) != std::wstring::npos;
      }))
    return false;
  press_next(window);
  return true;
}

// A program started by a test, with whatever it starts: all of it ends
// with the case, also when the case fails half-way.
struct StartedInJob {
  // Created before the constructor's body runs, which sets its limit and puts the process into it.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  HANDLE process = nullptr;
  StartedInJob(const fs::path& program) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last handle to the job ends every process in it. That is how a wizard left open
    // by a failed assertion goes away.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    std::wstring line = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, for the same reason as in run_to_end(). If the start
    // fails, process stays null.
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &info)) {
      AssignProcessToJobObject(job, info.hProcess);
      ResumeThread(info.hThread);
      CloseHandle(info.hThread);
      process = info.hProcess;
    }
  }
  ~StartedInJob() {
    if (process) CloseHandle(process);
    // This is what ends the programs, not the closing of the process handle above.
    CloseHandle(job);
  }
};

// Started the way a user does: the pages, with the missing runtime told.
TEST_F(Installer, InteractiveSetupTellsOfTheMissingRuntimeAndOffersItsPage) {
  StartedInJob setup(setup_);
  ASSERT_NE(setup.process, nullptr);
  HWND pages = wizard(L"Nuvra Parlora Setup");
  ASSERT_NE(pages, nullptr);
  // Each press waits for the button text of the page it belongs to, so a slow change of pages
  // cannot make one page take two presses.
  ASSERT_TRUE(press_when(pages, L"Next"));     // the folder
  ASSERT_TRUE(press_when(pages, L"Install"));  // the components
  HWND box = find_box_saying(L"Nuvra Parlora Setup", L"WebView2 Runtime");
  ASSERT_NE(box, nullptr) << "the missing runtime was not told";
  auto seen = win32_test::read_message_box(box);
  EXPECT_NE(seen.text.find(L"which is not installed on this computer"), std::wstring::npos);
  EXPECT_NE(seen.text.find(L"Open its download page now?"), std::wstring::npos);
  EXPECT_TRUE(seen.has_yes && seen.has_no);
  // No is pressed so that the test opens no browser.
  win32_test::press(box, IDNO);
  // The finish page starts the program unless told not to: it then says what
  // is missing, too.
  ASSERT_TRUE(press_when(pages, L"Finish"));
  HWND program_box = win32_test::find_message_box(L"Nuvra Parlora");
  ASSERT_NE(program_box, nullptr) << "the program was not started from the finish page";
  // The box belongs to the installed program, which was started from the setup and is therefore in
  // its job; it is closed here so that it can end by itself.
  win32_test::press(program_box, IDOK);
  EXPECT_EQ(WaitForSingleObject(setup.process, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(fs::is_regular_file(install_dir() / L"Nuvra_Parlora.exe"));
  EXPECT_TRUE(fs::is_regular_file(desktop_shortcut())) << "the desktop shortcut is ticked by default";
}

// Asked, the uninstaller keeps the user's data unless told otherwise; told,
// it removes the settings and the web profile too.
TEST_F(Installer, InteractiveUninstallAsksAboutTheUsersDataAndKeepsItByDefault) {
  ASSERT_EQ(run_to_end(setup_, L"/S"), 0u);
  // Both files are made up here so that there is something whose removal can be seen.
  write_file(settings_file(), "{}\n");
  write_file(profile_file(), "{}");
  StartedInJob uninstaller(install_dir() / kUninstaller);
  ASSERT_NE(uninstaller.process, nullptr);
  HWND pages = wizard(L"Nuvra Parlora Uninstall");
  ASSERT_NE(pages, nullptr);
  ASSERT_TRUE(press_when(pages, L"Uninstall"));  // the confirmation
  HWND box = find_box_saying(L"Nuvra Parlora Uninstall", L"settings and web profile");
  ASSERT_NE(box, nullptr) << "the uninstaller did not ask about the user's data";
  // The low four bits of a button's style hold its type, and BS_DEFPUSHBUTTON marks the one that
  // Enter presses.
  auto is_default = [&](int id) { return (GetWindowLongW(GetDlgItem(box, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON; };
  EXPECT_TRUE(is_default(IDNO) && !is_default(IDYES)) << "keeping the data is the default";
  // The answer that is not the default, so the files can only vanish because the choice was passed
  // on.
  win32_test::press(box, IDYES);
  // The removal goes on after the press returns, so it is waited for.
  EXPECT_TRUE(win32_test::wait_until([&] { return !fs::exists(settings_file()) && !fs::exists(profile_file()); }));
  ASSERT_TRUE(press_when(pages, L"Close"));
  // Checked after the wizard is closed, and waited for as the folder may go a moment later.
  EXPECT_TRUE(win32_test::wait_until([&] { return !fs::exists(install_dir()); }));
}

struct RunningStandIn {
  // Zeroed, so after a failed start both handles are null and the destructor has nothing to end or
  // close.
  PROCESS_INFORMATION info{};
  fs::path log;
  RunningStandIn(const fs::path& exe, const fs::path& log_path, bool stay) : log(log_path) {
    std::wstring line = L"\"" + exe.wstring() + L"\" \"" + log.wstring() + L"\"" + (stay ? L" stay" : L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    if (info.hThread) CloseHandle(info.hThread);
  }
  ~RunningStandIn() {
    if (info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 9);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
  bool ended(DWORD millis) const { return WaitForSingleObject(info.hProcess, millis) == WAIT_OBJECT_0; }
};

// The stand-in takes the installed executable's place and runs from there,
// holding the file as the real program does.
fs::path place_stand_in() {
  const fs::path exe = install_dir() / L"Nuvra_Parlora.exe";
  // The installed file exists already, and without this option the copy would fail.
  fs::copy_file(env_path("NUVRA_STANDIN"), exe, fs::copy_options::overwrite_existing);
  return exe;
}

TEST_F(Installer, ARunningProgramIsAskedToQuitFirst) {
  ASSERT_EQ(run_to_end(old_setup_, L"/S"), 0u);
  const fs::path log = fs::temp_directory_path() / L"standin-quits.log";
  fs::remove(log);
  RunningStandIn running(place_stand_in(), log, false);
  // The setup must not start before the window exists, as there would be no window yet to ask.
  ASSERT_TRUE(win32_test::wait_until([] { return FindWindowW(L"NuvraWebWindow", L"Nuvra Parlora") != nullptr; }));

  ASSERT_EQ(run_to_end(setup_, L"/S"), 0u);
  // Waits no time at all: the program has to be gone already when the setup returns.
  EXPECT_TRUE(running.ended(0));
  // The exact log shows the order: it was asked first, then told to end, and it reached its own
  // last line, which a killed process would not have written.
  EXPECT_EQ(read_file(log), "running\nquery-end-session close-app\nend-session\nended\n");
  EXPECT_EQ(read_file(install_dir() / L"Nuvra_Parlora.exe"), read_file(release_exe_));
}

TEST_F(Installer, AProgramThatDoesNotQuitIsNeverKilledAndNothingIsReplaced) {
  ASSERT_EQ(run_to_end(old_setup_, L"/S"), 0u);
  const fs::path log = fs::temp_directory_path() / L"standin-stays.log";
  fs::remove(log);
  const fs::path exe = place_stand_in();
  const std::string installed = read_file(exe);
  {
    RunningStandIn running(exe, log, true);
    ASSERT_TRUE(win32_test::wait_until([] { return FindWindowW(L"NuvraWebWindow", L"Nuvra Parlora") != nullptr; }));

    EXPECT_EQ(run_to_end(setup_, L"/S"), 2u) << "a silent setup gives up with status 2";
    EXPECT_FALSE(running.ended(0)) << "the running program was ended";
    EXPECT_EQ(read_file(exe), installed);
    // The registered version must be the old one too, so the setup gave up before it wrote
    // anything there.
    EXPECT_EQ(uninstall_value(L"DisplayVersion"), L"0.1.0");
  }
  // The uninstaller waits the same way; with the program gone it goes ahead.
}

}  // namespace
