/*
 * Tests file creation, reading, private folders and the check for replacing a program, against
 * real files in a temporary folder. The results depend on the kernel's permission rules, so
 * expected errors are the system's own messages. The replacement cases need root, because they set
 * up owners and then act as a second user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "file_bytes.hpp"
#include "other_user.hpp"
#include "platform/file.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the sticky and
// set-id bits; a failure gives 0, which no test here expects.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whatever already has the name, a new file is refused and what was there
// stays as it was.
struct Existing {
  const char* name;
  // Puts something at `at`; the link cases use `elsewhere` to form their target.
  std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
};

void PrintTo(const Existing& c, std::ostream* os) { *os << c.name; }

class CreateNewFile : public testing::TestWithParam<Existing> {};

TEST_P(CreateNewFile, RefusesANameThatIsTaken) {
  test_support::TempFolder root;
  const fs::path at = root / "name";
  const fs::path elsewhere = root / "someone's file";
  test_support::write_bytes(elsewhere, "keep me\n");
  GetParam().make(at, elsewhere);

  auto created = platform::create_new_file(at);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, "File exists");
  // For a link, this shows that creation did not follow it and touch the target.
  EXPECT_EQ(test_support::read_bytes(elsewhere), "keep me\n");
}

// The dangling link is the subtle case: its target does not exist, yet the name itself is taken,
// so creation must fail and not make a file at the far end.
INSTANTIATE_TEST_SUITE_P(
    Names, CreateNewFile,
    testing::Values(Existing{"file", [](const fs::path& at, const fs::path&) { test_support::write_bytes(at, "x"); }},
                    Existing{"link_to_a_file", [](const fs::path& at, const fs::path& e) { fs::create_symlink(e, at); }},
                    Existing{"dangling_link",
                             [](const fs::path& at, const fs::path& e) { fs::create_symlink(e.string() + ".none", at); }},
                    Existing{"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(File, WrittenNewFileIsTheOwnersOnlyAndReadsBack) {
  test_support::TempFolder root;
  const fs::path path = root / "new file";
  // Larger than one read block: 200000 is three times 65536 plus 3392, so reading back takes at
  // least four reads.
  std::string bytes(200000, '\0');
  // Multiplying by 7 runs through all 256 byte values, zero included, so text handling or a cut at
  // a null byte would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  {
    auto file = platform::create_new_file(path);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(file->write(bytes));
    ASSERT_TRUE(file->close());
    EXPECT_FALSE(file->is_open());
    EXPECT_FALSE(file->write("more"));
  }
  EXPECT_EQ(mode_of(path), 0600u);

  auto in = platform::open_file_for_reading(path);
  ASSERT_TRUE(in) << in.error().message;
  std::string back;
  char block[65536];
  for (;;) {
    auto n = in->read(block, sizeof block);
    ASSERT_TRUE(n) << n.error().message;
    // A read may return less than the block; zero bytes marks the end of the file.
    if (*n == 0) break;
    back.append(block, *n);
  }
  EXPECT_EQ(back, bytes);

  auto missing = platform::open_file_for_reading(root / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(PrivateFolder, IsFreshAndOnlyTheUsers) {
  test_support::TempFolder root;
  fs::permissions(root.path(), fs::perms(01777));  // shared, as /tmp is
  auto a = platform::create_private_folder(root.path(), "nuvra-update-");
  auto b = platform::create_private_folder(root.path(), "nuvra-update-");
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_NE(*a, *b);
  for (const fs::path& dir : {*a, *b}) {
    EXPECT_EQ(dir.parent_path(), root.path());
    EXPECT_TRUE(dir.filename().string().starts_with("nuvra-update-")) << dir;
    // symlink_status does not follow links, so a link to a folder would fail here.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir)));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_TRUE(fs::is_empty(dir));
  }

  test_support::write_bytes(root / "a file", "x");
  auto refused = platform::create_private_folder(root / "a file", "nuvra-update-");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "cannot create a private folder in '" + (root / "a file").string() +
                                         "': Not a directory");
}

// Whether a program file may be replaced, judged with an ordinary user's
// rights (root may replace anything).
struct Replace {
  const char* name;
  fs::perms folder_mode;
  bool folder_is_users;
  bool file_is_users;
  std::string error;  // empty: may be replaced
};

void PrintTo(const Replace& c, std::ostream* os) { *os << c.name; }

class CheckCanReplace : public testing::TestWithParam<Replace> {};

// Sets up ownership as root, runs the check as the other user, and goes back to root to look at
// the result.
TEST_P(CheckCanReplace, AsAnOrdinaryUser) {
  auto other = test_support::other_user();
  if (!other) GTEST_SKIP() << "needs root to act as a second user";
  const Replace& c = GetParam();
  test_support::TempFolder root;
  // Lets the second user pass through the temporary folder; otherwise the check could fail there
  // and not at the install folder.
  fs::permissions(root.path(), fs::perms(0755));
  const fs::path folder = root / "install";
  const fs::path file = folder / "nuvra-parlora";
  fs::create_directory(folder);
  test_support::write_bytes(file, "program");
  if (c.folder_is_users) {
    ASSERT_EQ(::chown(folder.c_str(), other->uid, other->gid), 0);
  }
  if (c.file_is_users) {
    ASSERT_EQ(::chown(file.c_str(), other->uid, other->gid), 0);
  }
  fs::permissions(folder, c.folder_mode);

  // Lives outside the block so that it can be examined once the root rights are back.
  std::optional<platform::Result<>> result;
  {
    test_support::ActingAs acting(*other);
    ASSERT_TRUE(acting.ok());
    result = platform::check_can_replace(file);
  }
  if (c.error.empty()) {
    EXPECT_TRUE(*result) << result->error().message;
  } else {
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().message, c.error);
  }
  // The check may only judge; the program must be unchanged whatever the answer.
  EXPECT_EQ(test_support::read_bytes(file), "program");
}

// Replacing a name takes write permission on the folder, not on the file: in an own folder another
// owner's file may go, but with mode 0555 even an own file may not. In a sticky folder (01777)
// everyone may write, yet a file can be replaced only by its owner, the folder's owner or root,
// and the refusal is a different error.
INSTANTIATE_TEST_SUITE_P(
    Installs, CheckCanReplace,
    testing::Values(Replace{"own_folder", fs::perms(0755), true, true, ""},
                    Replace{"own_folder_other_file", fs::perms(0755), true, false, ""},
                    Replace{"system_wide", fs::perms(0755), false, false, "Permission denied"},
                    Replace{"read_only_own_folder", fs::perms(0555), true, true, "Permission denied"},
                    Replace{"shared_sticky_own_file", fs::perms(01777), false, true, ""},
                    Replace{"shared_sticky_other_file", fs::perms(01777), false, false, "Operation not permitted"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
