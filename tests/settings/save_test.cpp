#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "file_bytes.hpp"
#include "settings/settings.hpp"
#include "temp_folder.hpp"

using settings::Settings;
using test_support::TempFolder;
using test_support::read_bytes;
using test_support::write_bytes;
namespace fs = std::filesystem;

namespace {

std::string serialized(const Settings& s) {
  auto bytes = s.serialize();
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message;
  return bytes.value_or("");
}

TEST(Serialize, ExactLayout) {
  Settings s{"https://voice.example.org/app", "key:F8"};
  EXPECT_EQ(serialized(s), "{\n  \"base_url\": \"https://voice.example.org/app\",\n  \"ptt_binding\": \"key:F8\"\n}");
}

TEST(Serialize, JsonStringEscaping) {
  std::string controls = std::string("\x00\x01\x1f", 3);
  Settings s{"q\"b\\s/\b\f\n\r\t" + controls + "\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "key:'"};
  EXPECT_EQ(serialized(s),
            "{\n  \"base_url\": \"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0000\\u0001\\u001f\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\n"
            "  \"ptt_binding\": \"key:'\"\n}");
}

TEST(Serialize, TextThatIsNotUtf8IsAnError) {
  Settings s{"https://voice.example.org/\xff", "mouse:1"};
  auto bytes = s.serialize();
  ASSERT_FALSE(bytes.has_value());
  EXPECT_FALSE(bytes.error().message.empty());
}

TEST(Save, WritesExactBytesAndLoadsBack) {
  TempFolder folder;
  auto path = folder / "settings.json";
  Settings s{"https://voice.example.org", "key:Ctrl"};
  auto saved = s.save(path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(read_bytes(path), serialized(s));
  EXPECT_EQ(Settings::load(path), s);
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(Save, WritesMembersItDoesNotKnowAfterItsOwn) {
  TempFolder folder;
  auto path = folder / "settings.json";
  write_bytes(path, R"({"zoom": {"level": 2}, "base_url": "https://voice.example.org/", "theme": "dark",
                        "ptt_binding": "key:control"})");
  auto file = settings::load_file(path);
  file.settings.ptt_binding = "key:F9";
  ASSERT_TRUE(file.settings.save(path, file.other_members).has_value());
  const std::string saved = read_bytes(path);
  EXPECT_EQ(saved,
            "{\n  \"base_url\": \"https://voice.example.org\",\n  \"ptt_binding\": \"key:F9\",\n"
            "  \"zoom\": {\n    \"level\": 2\n  },\n  \"theme\": \"dark\"\n}");
  // Read again, the same members come back: a second save changes nothing.
  auto again = settings::load_file(path);
  EXPECT_EQ(again.settings, file.settings);
  EXPECT_EQ(again.other_members, file.other_members);
  ASSERT_TRUE(again.settings.save(path, again.other_members).has_value());
  EXPECT_EQ(read_bytes(path), saved);
}

TEST(KeepUnusableFile, MovesTheBytesAsideReplacingAnOlderCopy) {
  TempFolder folder;
  auto path = folder / "settings.json";
  const std::string mine = "{\"base_url\": \"https://voice.example.org\",}";
  write_bytes(path, mine);
  write_bytes(settings::unusable_copy_path(path), "an older copy");
  ASSERT_TRUE(settings::keep_unusable_file(path).has_value());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(settings::unusable_copy_path(path), folder / "settings.json.unusable");
  EXPECT_EQ(read_bytes(settings::unusable_copy_path(path)), mine);
  // Nothing left to keep is no error.
  EXPECT_TRUE(settings::keep_unusable_file(path).has_value());
  EXPECT_EQ(read_bytes(settings::unusable_copy_path(path)), mine);
}

TEST(KeepUnusableFile, ACopyThatCannotBeReplacedIsAnErrorAndTheFileStays) {
  TempFolder folder;
  auto path = folder / "settings.json";
  write_bytes(path, "[1,");
  fs::create_directory(settings::unusable_copy_path(path));
  write_bytes(settings::unusable_copy_path(path) / "inside", "x");
  auto kept = settings::keep_unusable_file(path);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().message, "could not keep the unusable settings file as '" +
                                      settings::unusable_copy_path(path).string() + "': Is a directory");
  EXPECT_EQ(read_bytes(path), "[1,");
}

TEST(Save, CreatesMissingFoldersAgainAfterDeletion) {
  TempFolder folder;
  auto app_folder = folder / "config";
  auto path = app_folder / "com.nuvra.parlora" / "settings.json";
  Settings s{"https://voice.example.org", "mouse:2"};
  ASSERT_TRUE(s.save(path).has_value());
  fs::remove_all(app_folder);
  s.ptt_binding = "key:F8";
  auto saved = s.save(path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(Settings::load(path).ptt_binding, "key:F8");
}

TEST(Save, ReadOnlyFileIsRefusedAndKept) {
  TempFolder folder;
  auto path = folder / "settings.json";
  Settings old{"https://voice.example.org", "mouse:1"};
  ASSERT_TRUE(old.save(path).has_value());
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  Settings changed{"https://voice.example.org", "key:F8"};
  auto saved = changed.save(path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Permission denied");
  EXPECT_EQ(read_bytes(path), serialized(old));
}

TEST(Save, FolderThatCannotBeCreatedIsAnError) {
  TempFolder folder;
  write_bytes(folder / "blocker", "a file where a folder should be");
  Settings s = Settings::defaults();
  auto saved = s.save(folder / "blocker" / "settings.json");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Not a directory");
}

TEST(Save, PathThatIsAFolderIsAnError) {
  TempFolder folder;
  fs::create_directory(folder / "settings.json");
  auto saved = Settings::defaults().save(folder / "settings.json");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Is a directory");
}

TEST(Save, ReplacesTheTargetOfASymbolicLink) {
  TempFolder folder;
  auto real = folder / "real.json";
  auto link = folder / "settings.json";
  write_bytes(real, "{}");
  fs::create_symlink(real, link);
  Settings s{"https://voice.example.org", "key:F8"};
  ASSERT_TRUE(s.save(link).has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(real), serialized(s));
}

// A process that dies in the middle of writing must leave the old file whole.
TEST(Save, CrashWhileWritingLeavesOldFileIntact) {
  TempFolder folder;
  auto path = folder / "settings.json";
  Settings old{"https://voice.example.org", "key:F8"};
  ASSERT_TRUE(old.save(path).has_value());

  Settings big{"https://voice.example.org/" + std::string(4000, 'p'), "mouse:2"};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Any write past 64 bytes kills the process with SIGXFSZ.
    signal(SIGXFSZ, SIG_DFL);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    rlimit small{64, 64};
    setrlimit(RLIMIT_FSIZE, &small);
    (void)big.save(path);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was expected to die while writing";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  EXPECT_EQ(read_bytes(path), serialized(old));
  EXPECT_EQ(Settings::load(path), old);
  // The leftover of the dead save does not disturb the next one.
  auto saved = big.save(path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(Settings::load(path), big);
}

// Readers never see a half-written file while saves replace it.
TEST(Save, ReaderSeesOldOrNewContentOnly) {
  TempFolder folder;
  auto path = folder / "settings.json";
  Settings a{"https://voice.example.org/" + std::string(3000, 'a'), "key:F8"};
  Settings b{"https://voice.example.org/" + std::string(5000, 'b'), "mouse:2"};
  ASSERT_TRUE(a.save(path).has_value());
  const std::string bytes_a = serialized(a), bytes_b = serialized(b);

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      if (!(i % 2 ? a : b).save(path)) failures++;
    }
    done = true;
  });
  int torn = 0, reads = 0;
  while (!done) {
    std::string seen = read_bytes(path);
    ++reads;
    if (seen != bytes_a && seen != bytes_b) ++torn;
  }
  writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
