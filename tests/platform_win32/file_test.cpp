// Files, folders, paths and processes through the wide API, in a folder
// whose name is not ASCII (the ANSI code page cannot hold all of it).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "win32_test_support.hpp"

namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
 protected:
  void SetUp() override {
    root_ = platform::temp_directory() / (L"nuvra \u00E9\u4E2D\U0001F3A4 " + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(root_);
    ASSERT_TRUE(fs::create_directories(root_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_ / L"read-only.txt", fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  static std::string read_all(const fs::path& path) {
    auto file = platform::open_file_for_reading(path);
    EXPECT_TRUE(file) << (file ? "" : file.error().message);
    std::string out;
    char buffer[7];
    for (;;) {
      auto got = file->read(buffer, sizeof buffer);
      EXPECT_TRUE(got);
      if (!got || *got == 0) return out;
      out.append(buffer, *got);
    }
  }
  fs::path root_;
};

TEST_F(Files, NewFileIsCreatedOnceAndNeverOverAnything) {
  const fs::path path = root_ / L"nuvra-voice-update \u00E9.cmd";
  auto file = platform::create_new_file(path);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_TRUE(file->write("@echo off\r\n"));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(read_all(path), "@echo off\r\n");

  auto again = platform::create_new_file(path);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().message.ends_with("(os error 80)")) << again.error().message;
  EXPECT_EQ(read_all(path), "@echo off\r\n") << "the existing file is untouched";

  fs::create_directory(root_ / L"folder");
  EXPECT_FALSE(platform::create_new_file(root_ / L"folder"));
  auto missing = platform::open_file_for_reading(root_ / L"missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.ends_with("(os error 2)")) << missing.error().message;
}

TEST_F(Files, PrivateFoldersAreFreshEachTime) {
  auto first = platform::create_private_folder(root_, "nuvra-update-");
  auto second = platform::create_private_folder(root_, "nuvra-update-");
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), root_);
  EXPECT_TRUE(first->filename().wstring().starts_with(L"nuvra-update-"));
  EXPECT_TRUE(fs::is_directory(*first));
  auto nowhere = platform::create_private_folder(root_ / L"missing", "x-");
  ASSERT_FALSE(nowhere);
  EXPECT_NE(nowhere.error().message.find("cannot create a private folder in '"), std::string::npos);
}

TEST_F(Files, ReplaceableUnlessReadOnly) {
  const fs::path exe = root_ / L"Nuvra_Parlora.exe";
  std::ofstream(exe) << "old";
  EXPECT_TRUE(platform::check_can_replace(exe));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "the probe is gone";
  const fs::path locked = root_ / L"read-only.txt";
  std::ofstream(locked) << "x";
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  auto refused = platform::check_can_replace(locked);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("is read-only"), std::string::npos) << refused.error().message;
  EXPECT_FALSE(platform::replace_file(locked, "new"));
  EXPECT_FALSE(platform::check_can_replace(root_ / L"missing folder" / L"x.exe"));
}

TEST_F(Files, ReplaceFileSwapsTheContent) {
  const fs::path settings = root_ / L"settings.json";
  ASSERT_TRUE(platform::replace_file(settings, "{}"));
  ASSERT_TRUE(platform::replace_file(settings, "{\"base_url\":\"https://x\"}"));
  EXPECT_EQ(read_all(settings), "{\"base_url\":\"https://x\"}");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(PathText, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::wstring native;
    std::string text;
    bool unicode;
  };
  const Case cases[] = {
      {L"C:\\Users\\J\u00F6rg\\AppData\\Local\\Temp", "C:\\Users\\J\xC3\xB6rg\\AppData\\Local\\Temp", true},
      {L"C:\\Program Files\\Nuvra \U0001F3A4", "C:\\Program Files\\Nuvra \xF0\x9F\x8E\xA4", true},
      {L"C:\\bad\xD800name", "C:\\bad\xEF\xBF\xBDname", false},
      {L"Nuvra\xDC01.exe", "Nuvra\xEF\xBF\xBD.exe", false},
  };
  for (const auto& c : cases) {
    const fs::path path(c.native);
    EXPECT_EQ(platform::path_text(path), c.text);
    auto unicode = platform::path_unicode_text(path);
    EXPECT_EQ(unicode.has_value(), c.unicode);
    if (unicode) {
      EXPECT_EQ(*unicode, c.text);
    }
  }
}

TEST(Processes, TheProgramsOwnPathAndTheTempFolder) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  auto path = platform::current_executable_path();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(path->wstring(), self);
  EXPECT_EQ(platform::current_process_id(), GetCurrentProcessId());
  EXPECT_TRUE(fs::is_directory(platform::temp_directory()));
}

// cmd.exe /C on a script whose path has spaces and non-ASCII characters,
// without a console window; the script leaves a mark.
TEST_F(Files, ScriptStartsThroughCmdWithoutAWindow) {
  const fs::path script = root_ / L"nuvra voice \u00E9.cmd";
  const fs::path mark = root_ / L"mark.txt";
  {
    std::ofstream out(script, std::ios::binary);
    out << "@echo off\r\necho ran> \"%~dp0mark.txt\"\r\n";
  }
  ASSERT_TRUE(platform::spawn_detached({"cmd.exe", "/C", platform::path_text(script)}));
  EXPECT_TRUE(win32_test::wait_until([&] { return fs::exists(mark) && fs::file_size(mark) > 0; }));
  auto failed = platform::spawn_detached({"C:\\no such program.exe"});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("cannot start 'C:\\no such program.exe'"), std::string::npos);
}

}  // namespace
