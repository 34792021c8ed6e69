#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/file.hpp"
#include "platform/loopback.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "update/check_settings.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/sha256.hpp"
#include "update/update_script.hpp"
#include "update/zip_extract.hpp"
#include "win32_backend.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  std::string out(static_cast<std::size_t>(zip_source_tell(buffer)), '\0');
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// Answers one GET with `body`, over the platform's own Winsock listener.
class OneFileServer {
 public:
  explicit OneFileServer(std::string body) : body_(std::move(body)) {
    auto listener = platform::LoopbackListener::open();
    EXPECT_TRUE(listener);
    port_ = listener->port();
    thread_ = std::thread([this, listener = std::move(*listener)]() mutable {
      const auto end = std::chrono::steady_clock::now() + 30s;
      while (!stop_ && std::chrono::steady_clock::now() < end) {
        auto next = listener.accept();
        if (!next || !*next) {
          std::this_thread::sleep_for(2ms);
          continue;
        }
        auto& connection = **next;
        const platform::LoopbackConnection* watched[] = {&connection};
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
          (void)listener.wait(watched, 1s);
          auto got = connection.receive_waiting(buffer);
          if (!got || (*got && **got == 0)) break;
          if (*got) request.append(buffer, **got);
        }
        (void)connection.send_all("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                                  std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
        return;
      }
    });
  }
  ~OneFileServer() {
    stop_ = true;
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/downloads/update.zip"; }

 private:
  std::string body_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool win32_test_wait(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class WindowsUpdate : public testing::Test {
 protected:
  void SetUp() override {
    // A user whose temp and install folders are not ASCII, beyond any ANSI
    // code page.
    root_ = platform::temp_directory() / (L"Nuvra \u00C9t\u00E9 \u4E2D\u6587 " + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / L"Programme \u00FC" / L".update-staging");
    install_ = root_ / L"Programme \u00FC";
    staging_ = install_ / L".update-staging";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_, install_, staging_;
};

TEST_F(WindowsUpdate, DownloadsAndExtractsIntoAFolderWhoseNameIsNotAscii) {
  const std::string exe(70000, 'E'), loader = "loader bytes";
  const std::string archive = zip_of({{"Nuvra_Parlora.exe", exe}, {"WebView2Loader.dll", loader},
                                      {"README.txt", "not listed"}});
  OneFileServer server(archive);
  auto work = platform::create_private_folder(root_, "nuvra-update-");
  ASSERT_TRUE(work) << work.error().message;
  const fs::path zip_path = *work / L"Nuvra_Parlora-0.20.0.zip";
  std::vector<unsigned> progress;
  auto downloaded = update::download_archive(server.url(), zip_path, [&](unsigned p) { progress.push_back(p); });
  ASSERT_TRUE(downloaded) << downloaded.error().message;
  EXPECT_TRUE(file_bytes(zip_path) == archive);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100u);

  // The digest reads the file back through the wide API.
  auto digest = update::sha256_hex(zip_path);
  ASSERT_TRUE(digest) << digest.error().message;
  EXPECT_EQ(digest->size(), 64u);
  std::vector<update::ManifestFile> files = {{"Nuvra_Parlora.exe", "", exe.size()},
                                             {"WebView2Loader.dll", "", loader.size()}};
  auto extracted = update::extract_zip(zip_path, staging_, files);
  ASSERT_TRUE(extracted) << extracted.error().message;
  EXPECT_TRUE(file_bytes(staging_ / L"Nuvra_Parlora.exe") == exe);
  EXPECT_EQ(file_bytes(staging_ / L"WebView2Loader.dll"), loader);
  EXPECT_FALSE(fs::exists(staging_ / L"README.txt"));

  // A second download never writes over what is there.
  auto again = update::download_archive(server.url(), zip_path, [](unsigned) {});
  EXPECT_FALSE(again);
}

// Wine's tasklist lists nothing, and Wine has no timeout command. Stand-ins
// (stand_in_command.cpp) in the folder cmd.exe starts in take their place:
// this tasklist lists the program's process for as long as a marker file
// exists, so the script waits for "the program" as it would on Windows. A
// cmd.exe there too would run if the interpreter were found by bare name.
struct StandIns {
  fs::path folder, marker, started_log, before;
  explicit StandIns(const fs::path& root)
      : folder(root / L"stand-ins"), marker(root / L"program-runs"), started_log(root / L"started.log") {
    fs::create_directory(folder);
    const fs::path program = fs::path(NUVRA_STAND_IN_COMMAND);
    fs::copy_file(program, folder / L"tasklist.exe");
    fs::copy_file(program, folder / L"timeout.exe");
    std::ofstream(folder / L"cmd.exe", std::ios::binary) << file_bytes(program) << "\nthe cmd.exe of the current folder";
    SetEnvironmentVariableW(L"NUVRA_TEST_RUNNING_MARKER", marker.c_str());
    SetEnvironmentVariableW(L"NUVRA_TEST_STARTED_LOG", started_log.c_str());
    std::ofstream(marker) << "yes";
    // cmd.exe finds commands in its working folder first.
    before = fs::current_path();
    fs::current_path(folder);
  }
  // A script that a failed test left waiting goes on, and ends.
  ~StandIns() {
    std::error_code ignored;
    fs::remove(marker, ignored);
    fs::current_path(before);
  }
  void program_ends() { fs::remove(marker); }
  std::string started() const { return fs::exists(started_log) ? file_bytes(started_log) : std::string(); }
};

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The script removes its own folder, with the archive, last. Windows' cmd
// reads a batch file line by line and lets go of it in between; Wine's
// keeps it open to the end, so there the emptied folder stays.
void expect_work_folder_removed(const fs::path& work) {
  const bool gone = win32_test_wait([&] {
    return !fs::exists(work) || (under_wine() && fs::is_empty(work));
  });
  EXPECT_TRUE(gone) << "the run's temp folder goes, with the archive";
  if (fs::exists(work)) {
    for (const auto& left : fs::directory_iterator(work)) ADD_FAILURE() << "left behind: " << left.path();
  }
}

platform::win32::WebViewStarter no_web_view(std::filesystem::path) {
  return [](HWND, const std::string&, platform::win32::WebViewEvents, auto) -> platform::Result<> {
    return platform::failure("no web view in this test");
  };
}

// launch_update_script as the check calls it, on the Windows backend: it
// writes the script, starts it and ends the event loop with 0.
void launch(const fs::path& install, const fs::path& staging, const fs::path& running, const fs::path& work) {
  auto backend = platform::win32::Win32Backend::create(&no_web_view);
  ASSERT_TRUE(backend) << backend.error().message;
  platform::AppHandle app(*backend);
  auto launched = update::launch_update_script(app, install, staging, running, work);
  ASSERT_TRUE(launched) << launched.error().message;
  EXPECT_EQ((*backend)->run({}), 0);
}

// Held as a virus scanner holds a fresh file: readable, but neither
// writable nor renamable nor deletable by anyone else.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldOpen() { release(); }
  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The program's files as the release has them: a copy of the stand-in that,
// started, logs the tag at its end.
std::string program_bytes(const std::string& tag) {
  return file_bytes(fs::path(NUVRA_STAND_IN_COMMAND)) + "\n" + tag;
}
std::string tag_of(const std::string& bytes) { return bytes.substr(bytes.find_last_of('\n') + 1); }

enum class Obstacle { None, StagedExecutableHeld, OldExecutableHeld, StagedLoaderMissing, OldFolderPresent, LeftoverOldFiles };
enum class Outcome { New, Old };

struct UpdateCase {
  const char* what;
  std::wstring folder;  // holds the install folder and the run's temp folder
  std::wstring exe;     // the running executable's name
  Obstacle obstacle;
  Outcome outcome;
};

class UpdateInstall : public testing::TestWithParam<UpdateCase> {};

// Whatever the path or the obstacle, the install folder ends with the old or
// the new program complete (executable and loader of one release), that
// program is started once, and nothing else of ours is left behind.
TEST_P(UpdateInstall, EndsWithOneCompleteProgramThatRuns) {
  const UpdateCase& c = GetParam();
  const std::string what = c.what;
  const fs::path root = platform::temp_directory() /
                        (L"nuvra update " + std::to_wstring(GetCurrentProcessId()) + L" " + std::wstring(what.begin(), what.end()));
  const fs::path outer = root / c.folder;
  const fs::path install = outer / L"Nuvra Parlora";
  const fs::path staging = install / L".update-staging";
  fs::remove_all(root);
  fs::create_directories(staging);
  struct RemoveRoot {
    fs::path root;
    // The script's interpreter may still be ending in the stand-ins'
    // folder, its working folder.
    ~RemoveRoot() {
      win32_test_wait([&] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        return !fs::exists(root);
      });
    }
  } remove_root{root};
  auto write = [](const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
  write(install / c.exe, program_bytes("old"));
  write(install / L"WebView2Loader.dll", "old loader");
  write(install / L"settings.keep", "another file");
  write(staging / L"Nuvra_Parlora.exe", program_bytes("new"));
  write(staging / L"WebView2Loader.dll", "new loader");
  write(staging / L"extra.txt", "verified, not installed");
  const fs::path old_folder = install / (c.exe + L".old");
  switch (c.obstacle) {
    case Obstacle::StagedLoaderMissing:
      fs::remove(staging / L"WebView2Loader.dll");
      break;
    case Obstacle::OldFolderPresent:
      fs::create_directory(old_folder);
      write(old_folder / L"notes.txt", "the user's");
      break;
    case Obstacle::LeftoverOldFiles:
      write(old_folder, "leftover");
      write(install / L"WebView2Loader.dll.old", "leftover");
      break;
    default:
      break;
  }
  auto work = platform::create_private_folder(outer, "nuvra-update-");
  ASSERT_TRUE(work) << work.error().message;
  write(*work / L"Nuvra_Parlora-0.20.0.zip", "the archive");
  const fs::path script = *work / L"nuvra-voice-update.cmd";

  StandIns stand_ins(root);
  std::optional<HeldOpen> held;
  if (c.obstacle == Obstacle::StagedExecutableHeld) held.emplace(staging / L"Nuvra_Parlora.exe");
  if (c.obstacle == Obstacle::OldExecutableHeld) held.emplace(install / c.exe);
  launch(install, staging, install / c.exe, *work);
  EXPECT_TRUE(fs::is_directory(*work / L"script-running")) << "the program left before the script ran";
  EXPECT_EQ(file_bytes(install / c.exe), program_bytes("old")) << "untouched while the program runs";
  stand_ins.program_ends();
  EXPECT_TRUE(win32_test_wait([&] { return !fs::exists(script); })) << "the script ends";
  EXPECT_TRUE(win32_test_wait([&] { return !stand_ins.started().empty(); })) << "a program is started";
  held.reset();

  const std::string version = c.outcome == Outcome::New ? "new" : "old";
  ASSERT_TRUE(fs::exists(install / c.exe)) << "no program left";
  EXPECT_EQ(tag_of(file_bytes(install / c.exe)), version);
  EXPECT_EQ(file_bytes(install / L"WebView2Loader.dll"), version + " loader") << "the loader of the same release";
  EXPECT_EQ(stand_ins.started(), version + "\n") << "that program started, once, and no other cmd.exe";
  EXPECT_EQ(file_bytes(install / L"settings.keep"), "another file");
  EXPECT_FALSE(fs::exists(install / L"extra.txt"));
  expect_work_folder_removed(*work);
  EXPECT_FALSE(fs::exists(install / (c.exe + L".update-backup")));
  EXPECT_FALSE(fs::exists(install / L"WebView2Loader.dll.update-backup"));
  if (c.outcome == Outcome::New) {
    EXPECT_FALSE(fs::exists(staging));
  } else {
    EXPECT_EQ(file_bytes(staging / L"Nuvra_Parlora.exe"), program_bytes("new")) << "staging is kept";
  }
  if (c.obstacle == Obstacle::OldFolderPresent) {
    EXPECT_EQ(file_bytes(old_folder / L"notes.txt"), "the user's") << "a folder named like a leftover stays";
  } else {
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_FALSE(fs::exists(install / L"WebView2Loader.dll.old"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    PathsAndObstacles, UpdateInstall,
    testing::Values(
        UpdateCase{"spaces", L"Program Files", L"Nuvra_Parlora.exe", Obstacle::None, Outcome::New},
        UpdateCase{"accented user name", L"Users\\Jos\u00E9\\AppData\\Local", L"Nuvra_Parlora.exe", Obstacle::None,
                   Outcome::New},
        UpdateCase{"Cyrillic", L"\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u044B", L"Nuvra_Parlora.exe",
                   Obstacle::None, Outcome::New},
        UpdateCase{"percent signs", L"100% %PATH% %~dp0 x", L"Nuvra_Parlora.exe", Obstacle::None, Outcome::New},
        UpdateCase{"ampersand and parentheses", L"Tom & Jerry (x86)", L"Nuvra_Parlora.exe", Obstacle::None,
                   Outcome::New},
        UpdateCase{"renamed executable", L"Programme \u00FC", L"Parlora \u00E9 (2).exe", Obstacle::None, Outcome::New},
        UpdateCase{"staged executable held", L"Held", L"Nuvra_Parlora.exe", Obstacle::StagedExecutableHeld,
                   Outcome::Old},
        UpdateCase{"old executable held", L"Held", L"Nuvra_Parlora.exe", Obstacle::OldExecutableHeld, Outcome::Old},
        UpdateCase{"staged loader missing", L"Missing", L"Nuvra_Parlora.exe", Obstacle::StagedLoaderMissing,
                   Outcome::Old},
        UpdateCase{"old folder present", L"Folder", L"Nuvra_Parlora.exe", Obstacle::OldFolderPresent, Outcome::New},
        UpdateCase{"leftover old files", L"Leftover", L"Nuvra_Parlora.exe", Obstacle::LeftoverOldFiles,
                   Outcome::New}),
    [](const testing::TestParamInfo<UpdateCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The file on disk is the script's ASCII text as it is, and it waits while
// the program runs. Our handles (here an inheritable pipe's writing end) do
// not reach it: a reader sees the pipe closed once we close ours.
TEST_F(WindowsUpdate, TheScriptIsWrittenAsItIsHoldsNoHandleOfOursAndWaitsForTheProgram) {
  std::ofstream(install_ / L"Nuvra_Parlora.exe", std::ios::binary) << "old exe";
  StandIns stand_ins(root_);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  auto work = platform::create_private_folder(root_, "nuvra-update-");
  ASSERT_TRUE(work);
  launch(install_, staging_, install_ / L"Nuvra_Parlora.exe", *work);
  CloseHandle(write_end);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE)) << "the script holds our pipe";
  CloseHandle(read_end);

  const fs::path script = *work / L"nuvra-voice-update.cmd";
  EXPECT_EQ(file_bytes(script), update::windows_update_script(GetCurrentProcessId()));
  EXPECT_TRUE(fs::exists(script)) << "still waiting while the program runs";
  stand_ins.program_ends();
  expect_work_folder_removed(*work);
}

// The cmd.exe processes this test program started that still run.
int running_scripts() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"cmd.exe") == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// The program gave up waiting for the script (here at once, before cmd.exe
// could have read a line) and claimed the script's folder itself: it says
// so and stays. The script, started all the same, ends at once while the
// program still runs, and nothing is installed or started.
TEST_F(WindowsUpdate, AScriptThatHasNotStartedWhenTheProgramGivesUpChangesNothing) {
  std::ofstream(install_ / L"Nuvra_Parlora.exe", std::ios::binary) << program_bytes("old");
  std::ofstream(install_ / L"WebView2Loader.dll", std::ios::binary) << "old loader";
  std::ofstream(staging_ / L"Nuvra_Parlora.exe", std::ios::binary) << program_bytes("new");
  std::ofstream(staging_ / L"WebView2Loader.dll", std::ios::binary) << "new loader";
  StandIns stand_ins(root_);
  auto work = platform::create_private_folder(root_, "nuvra-update-");
  ASSERT_TRUE(work) << work.error().message;

  auto backend = platform::win32::Win32Backend::create(&no_web_view);
  ASSERT_TRUE(backend) << backend.error().message;
  platform::AppHandle app(*backend);
  update::CheckSettings settings;
  settings.script_start_limit = 0ms;
  app.manage(std::make_shared<update::CheckSettings>(settings));
  auto launched = update::launch_update_script(app, install_, staging_, install_ / L"Nuvra_Parlora.exe", *work);
  ASSERT_FALSE(launched) << "reported as started";
  EXPECT_EQ(launched.error().message, "the update script did not start within 0 ms");
  app.exit(3);
  EXPECT_EQ((*backend)->run({}), 3) << "the program was asked to exit all the same";

  EXPECT_TRUE(win32_test_wait([] { return running_scripts() == 0; })) << "the script waits to replace the program";
  EXPECT_EQ(file_bytes(install_ / L"Nuvra_Parlora.exe"), program_bytes("old"));
  EXPECT_EQ(file_bytes(install_ / L"WebView2Loader.dll"), "old loader");
  EXPECT_EQ(file_bytes(staging_ / L"Nuvra_Parlora.exe"), program_bytes("new"));
  EXPECT_EQ(file_bytes(staging_ / L"WebView2Loader.dll"), "new loader");
  EXPECT_EQ(stand_ins.started(), "") << "a program was started";
}

}  // namespace
