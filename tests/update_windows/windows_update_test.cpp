#include <windows.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file.hpp"
#include "platform/loopback.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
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
// exists, so the script waits for "the program" as it would on Windows.
void write_stand_ins(const fs::path& folder, const fs::path& running_marker) {
  const fs::path program = fs::path(NUVRA_STAND_IN_COMMAND);
  fs::copy_file(program, folder / L"tasklist.exe");
  fs::copy_file(program, folder / L"timeout.exe");
  SetEnvironmentVariableW(L"NUVRA_TEST_RUNNING_MARKER", running_marker.c_str());
}

platform::win32::WebViewStarter no_web_view(std::filesystem::path) {
  return [](HWND, const std::string&, platform::win32::WebViewEvents, auto) -> platform::Result<> {
    return platform::failure("no web view in this test");
  };
}

struct StandIns {
  fs::path folder, marker, before;
  explicit StandIns(const fs::path& root) : folder(root / L"stand-ins"), marker(root / L"program-runs") {
    fs::create_directory(folder);
    write_stand_ins(folder, marker);
    std::ofstream(marker) << "yes";
    // cmd.exe finds commands in its working folder first.
    before = fs::current_path();
    fs::current_path(folder);
  }
  ~StandIns() { fs::current_path(before); }
  void program_ends() { fs::remove(marker); }
};

// launch_update_script on the Windows backend with install and temp folders
// whose names are not ASCII: the script as it lands on disk, started
// through cmd.exe, waiting while the program runs.
TEST_F(WindowsUpdate, TheBatchScriptIsWrittenByteForByteAndWaitsForTheProgram) {
  std::ofstream(install_ / L"Parlora \u00E9.exe", std::ios::binary) << "old exe";
  StandIns stand_ins(root_);
  auto backend = platform::win32::Win32Backend::create(&no_web_view);
  ASSERT_TRUE(backend) << backend.error().message;
  platform::AppHandle app(*backend);
  auto work = platform::create_private_folder(root_, "nuvra-update-");
  ASSERT_TRUE(work);
  // An executable renamed by the user keeps its name.
  const fs::path running = install_ / L"Parlora \u00E9.exe";
  auto launched = update::launch_update_script(app, install_, staging_, running, *work);
  ASSERT_TRUE(launched) << launched.error().message;
  // The exit it asked for ends the event loop with 0.
  EXPECT_EQ((*backend)->run({}), 0);

  const fs::path script = *work / L"nuvra-voice-update.cmd";
  update::UpdateScriptValues values;
  values.pid = GetCurrentProcessId();
  values.install = platform::path_text(install_);
  values.staging = platform::path_text(staging_);
  values.exe = "Parlora \xC3\xA9.exe";
  const std::string bytes = file_bytes(script);
  EXPECT_EQ(bytes, update::windows_update_script(values));
  // UTF-8 without a byte-order mark, CR LF as written (no text mode).
  EXPECT_TRUE(bytes.starts_with("@echo off\r\nsetlocal enableextensions\r\nset \"PID="));
  EXPECT_NE(bytes.find("set \"INSTALL=" + platform::path_text(install_) + "\"\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\r\r\n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("del /f /q \"%~f0\" >NUL 2>NUL\r\n"));
  EXPECT_TRUE(fs::exists(script)) << "still waiting while the program runs";

  stand_ins.program_ends();
  EXPECT_TRUE(win32_test_wait([&] { return !fs::exists(script); })) << "the script deletes itself at the end";
}

// The script's work, run by cmd.exe as launch_update_script starts it, in
// an install folder whose name has spaces. (cmd.exe reads a batch file in
// the console's code page, so a name outside it does not survive the UTF-8
// text; that is the script's own limit, on Windows as under Wine.)
TEST_F(WindowsUpdate, CmdRunsTheScriptAndReplacesTheProgram) {
  const fs::path install = platform::temp_directory() / (L"Nuvra Parlora " + std::to_wstring(GetCurrentProcessId()));
  const fs::path staging = install / L".update-staging";
  fs::remove_all(install);
  fs::create_directories(staging);
  {
    std::ofstream(install / L"Parlora Voice.exe", std::ios::binary) << "old exe";
    std::ofstream(install / L"WebView2Loader.dll", std::ios::binary) << "old loader";
    std::ofstream(install / L"Parlora Voice.exe.old", std::ios::binary) << "leftover";
    std::ofstream(install / L"WebView2Loader.dll.old", std::ios::binary) << "leftover";
    std::ofstream(install / L"settings.keep", std::ios::binary) << "other file";
    std::ofstream(staging / L"WebView2Loader.dll", std::ios::binary) << "new loader";
    std::ofstream(staging / L"extra.txt", std::ios::binary) << "verified, not installed";
  }
  // The new program must be a real one, since the script starts it.
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  fs::copy_file(fs::path(system) / L"hostname.exe", staging / L"Nuvra_Parlora.exe");
  const std::string new_exe = file_bytes(staging / L"Nuvra_Parlora.exe");

  StandIns stand_ins(root_);
  update::UpdateScriptValues values;
  values.pid = GetCurrentProcessId();
  values.install = platform::path_text(install);
  values.staging = platform::path_text(staging);
  values.exe = "Parlora Voice.exe";
  const fs::path script = root_ / L"nuvra-voice-update.cmd";
  {
    auto file = platform::create_new_file(script);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(update::windows_update_script(values)));
  }
  ASSERT_TRUE(platform::spawn_detached({"cmd.exe", "/C", platform::path_text(script)}));
  stand_ins.program_ends();
  EXPECT_TRUE(win32_test_wait([&] { return !fs::exists(script); })) << "the script deletes itself at the end";

  EXPECT_TRUE(file_bytes(install / L"Parlora Voice.exe") == new_exe) << "the new program under the user's name";
  EXPECT_EQ(file_bytes(install / L"WebView2Loader.dll"), "new loader");
  EXPECT_FALSE(fs::exists(install / L"Parlora Voice.exe.old"));
  EXPECT_FALSE(fs::exists(install / L"WebView2Loader.dll.old"));
  EXPECT_EQ(file_bytes(install / L"settings.keep"), "other file");
  EXPECT_FALSE(fs::exists(staging));
  std::error_code ignored;
  fs::remove_all(install, ignored);
}

}  // namespace
