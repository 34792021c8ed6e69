// Putting the web process extension where WebKit can load it: a private
// folder named after the content, holding exactly the built module.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_harness.hpp"
#include "gtk/page_load_guard_module.hpp"
#include "scoped_env.hpp"
#include "test_paths.hpp"
#include "virtual_display.hpp"

namespace gtk_test {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PageLoadGuardDeployment : public testing::Test {
 protected:
  void SetUp() override {
    runtime = sandbox_folder() / unique_name("runtime");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    built = bytes_of(test_paths::binary_dir() / "platform/gtk/web_extension/libnuvra_page_load_guard.so");
    ASSERT_FALSE(built.empty());
  }
  ScopedEnv env;
  fs::path runtime;
  std::string built;
};

TEST_F(PageLoadGuardDeployment, WritesTheBuiltModuleIntoAPrivateFolder) {
  auto folder = platform::gtk::deploy_page_load_guard();
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(folder->parent_path(), runtime);
  struct stat st{};
  ASSERT_EQ(lstat(folder->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // WebKit loads every module in the folder: ours is the only file there.
  std::vector<fs::path> files(fs::directory_iterator(*folder), fs::directory_iterator{});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(bytes_of(files.front()), built);

  // Found again, and a damaged copy is written anew.
  std::ofstream(files.front(), std::ios::trunc) << "not a module";
  auto again = platform::gtk::deploy_page_load_guard();
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *folder);
  EXPECT_EQ(bytes_of(files.front()), built);
  EXPECT_EQ(std::distance(fs::directory_iterator(*folder), fs::directory_iterator{}), 1);
}

TEST_F(PageLoadGuardDeployment, RefusesAFolderOthersCouldWriteTo) {
  auto folder = platform::gtk::deploy_page_load_guard();
  ASSERT_TRUE(folder) << folder.error().message;
  ASSERT_EQ(chmod(folder->c_str(), 0777), 0);
  EXPECT_FALSE(platform::gtk::deploy_page_load_guard());

  // Nor a link put where the folder goes.
  fs::remove_all(*folder);
  fs::path elsewhere = runtime / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::create_directory_symlink(elsewhere, *folder);
  EXPECT_FALSE(platform::gtk::deploy_page_load_guard());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace gtk_test
