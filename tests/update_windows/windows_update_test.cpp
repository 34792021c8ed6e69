#include <windows.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "headless_app_thread.hpp"
#include "platform/file.hpp"
#include "platform/headless.hpp"
#include "platform/loopback.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/sha256.hpp"
#include "update/update_script.hpp"
#include "update/zip_extract.hpp"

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
        (void)connection.set_read_time_limit(10s);
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
          auto got = connection.receive(buffer);
          if (!got || *got == 0) break;
          request.append(buffer, *got);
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

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class WindowsUpdate : public testing::Test {
 protected:
  void SetUp() override {
    platform::headless::reset();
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
  EXPECT_EQ(file_bytes(zip_path), archive);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100u);

  auto exe_digest = update::sha256_hex(zip_path);
  ASSERT_TRUE(exe_digest) << exe_digest.error().message;
  std::vector<update::ManifestFile> files = {{"Nuvra_Parlora.exe", "", exe.size()},
                                             {"WebView2Loader.dll", "", loader.size()}};
  auto extracted = update::extract_zip(zip_path, staging_, files);
  ASSERT_TRUE(extracted) << extracted.error().message;
  EXPECT_EQ(file_bytes(staging_ / L"Nuvra_Parlora.exe"), exe);
  EXPECT_EQ(file_bytes(staging_ / L"WebView2Loader.dll"), loader);
  EXPECT_FALSE(fs::exists(staging_ / L"README.txt"));

  // A second download never writes over what is there.
  auto again = update::download_archive(server.url(), zip_path, [](unsigned) {});
  EXPECT_FALSE(again);
}

TEST_F(WindowsUpdate, TheBatchScriptIsWrittenByteForByteAndStartedThroughCmd) {
  platform::headless::set_spawn_runs(false);
  test_support::HeadlessAppThread app(platform::Builder(), platform::AppConfig{"com.nuvra.parlora", "Nuvra Parlora", "0.19.0", {}});
  ASSERT_TRUE(app.ready());
  auto work = platform::create_private_folder(root_, "nuvra-update-");
  ASSERT_TRUE(work);
  // An executable renamed by the user keeps its name.
  const fs::path running = install_ / L"Parlora \u00E9.exe";

  auto launched = update::launch_update_script(app.handle(), install_, staging_, running, *work);
  ASSERT_TRUE(launched) << launched.error().message;
  EXPECT_EQ(platform::headless::wait_for_exit(), 0);

  const fs::path script = *work / L"nuvra-voice-update.cmd";
  update::UpdateScriptValues values;
  values.pid = GetCurrentProcessId();
  values.install = platform::path_text(install_);
  values.staging = platform::path_text(staging_);
  values.exe = "Parlora \xC3\xA9.exe";
  const std::string bytes = file_bytes(script);
  EXPECT_EQ(bytes, update::windows_update_script(values));
  // UTF-8 without a byte-order mark, CR LF written as it is (no text mode).
  EXPECT_TRUE(bytes.starts_with("@echo off\r\nsetlocal enableextensions\r\nset \"PID="));
  EXPECT_NE(bytes.find("set \"INSTALL=" + platform::path_text(install_) + "\"\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\r\r\n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("del /f /q \"%~f0\" >NUL 2>NUL\r\n"));

  auto spawned = platform::headless::spawned();
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0], (std::vector<std::string>{"cmd.exe", "/C", platform::path_text(script)}));
}

// What the script does when cmd.exe runs it. Wine's tasklist lists nothing
// and Wine has no timeout command, so here the wait for the old process
// passes at once; that the wait holds while the program runs is for a real
// Windows to show.
TEST_F(WindowsUpdate, CmdRunsTheScriptAndReplacesTheProgram) {
  {
    std::ofstream(install_ / L"Nuvra_Parlora.exe", std::ios::binary) << "old exe";
    std::ofstream(install_ / L"WebView2Loader.dll", std::ios::binary) << "old loader";
    std::ofstream(install_ / L"Nuvra_Parlora.exe.old", std::ios::binary) << "leftover";
    std::ofstream(install_ / L"settings.keep", std::ios::binary) << "other file";
    std::ofstream(staging_ / L"WebView2Loader.dll", std::ios::binary) << "new loader";
  }
  // The new program must be a real one, since the script starts it.
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  fs::copy_file(fs::path(system) / L"hostname.exe", staging_ / L"Nuvra_Parlora.exe");
  const std::string new_exe = file_bytes(staging_ / L"Nuvra_Parlora.exe");

  update::UpdateScriptValues values;
  values.pid = 4'000'000'000u;  // no such process
  values.install = platform::path_text(install_);
  values.staging = platform::path_text(staging_);
  values.exe = "Nuvra_Parlora.exe";
  const fs::path script = root_ / L"nuvra-voice-update.cmd";
  {
    auto file = platform::create_new_file(script);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(update::windows_update_script(values)));
  }
  // Runs it as the program does, and waits for cmd.exe here.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L"cmd.exe /C \"" + script.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);

  EXPECT_EQ(file_bytes(install_ / L"Nuvra_Parlora.exe"), new_exe);
  EXPECT_EQ(file_bytes(install_ / L"WebView2Loader.dll"), "new loader");
  EXPECT_FALSE(fs::exists(install_ / L"Nuvra_Parlora.exe.old"));
  EXPECT_EQ(file_bytes(install_ / L"settings.keep"), "other file");
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_FALSE(fs::exists(script)) << "the script deletes itself";
}

}  // namespace
