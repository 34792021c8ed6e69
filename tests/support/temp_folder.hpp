#pragma once
// A fresh folder under the system temp folder, removed with everything in it.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace test_support {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "nuvra-test-") {
    // create_directory fails on a name that exists, so the folder is ours;
    // only its owner may enter it, as with mkdtemp.
    const auto base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto candidate = base / (prefix + std::to_string(random() % 1000000000000ULL));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
        path_ = candidate;
        return;
      }
      if (ec) throw std::runtime_error("cannot create a folder under " + base.string() + ": " + ec.message());
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
  }
  ~TempFolder() {
    std::error_code ec;
    // Restore write bits a test took away so everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
