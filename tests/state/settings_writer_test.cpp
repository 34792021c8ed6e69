// The settings file written off the caller's thread: in order, keeping an
// unusable file's bytes aside before the first save over it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "state/settings_writer.hpp"
#include "stderr_capture.hpp"
#include "temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using settings::Settings;
using state::SettingsWriter;
using test_support::TempFolder;
using test_support::read_bytes;
using test_support::write_bytes;
namespace fs = std::filesystem;

struct Failures {
  std::mutex mutex;
  std::vector<std::string> reasons;
  SettingsWriter::OnFailure recorder() {
    return [this](const std::string& reason) {
      std::lock_guard lock(mutex);
      reasons.push_back(reason);
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return reasons;
  }
};

Settings with_binding(const settings::LoadedFile& file, const char* binding) {
  Settings s = file.settings;
  s.ptt_binding = binding;
  return s;
}

TEST(SettingsWriter, KeepsAnUnusableFileAsideByteForByteBeforeTheFirstSave) {
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"trailing_comma", "{\n  \"base_url\": \"https://voice.example.org\",\n  \"theme\": \"dark\",\n}\n"},
      {"refused_address", "{\"base_url\": \"http://\", \"ptt_binding\": \"key:F8\", \"theme\": \"dark\"}"},
      {"not_utf8", "{\"base_url\": \"https://voice.example.org/\xff\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path path = folder / "settings.json";
    write_bytes(path, c.content);
    write_bytes(settings::unusable_copy_path(path), "an older copy");
    test_support::StderrCapture quiet;
    auto file = settings::load_file(path);
    ASSERT_TRUE(file.unusable);
    Failures failures;
    SettingsWriter writer(path, file.other_members, file.unusable, failures.recorder());

    writer.save(with_binding(file, "key:F9"));
    ASSERT_TRUE(writer.wait_until_written(10s));
    EXPECT_EQ(failures.all(), std::vector<std::string>{});
    EXPECT_EQ(read_bytes(settings::unusable_copy_path(path)), c.content);
    auto saved = settings::load_file(path);
    EXPECT_FALSE(saved.unusable) << read_bytes(path);
    EXPECT_EQ(saved.settings.ptt_binding, "key:F9");
    EXPECT_EQ(saved.other_members, file.other_members);

    // Only the first save moves the file: the next writes over its own.
    writer.save(with_binding(file, "key:F10"));
    ASSERT_TRUE(writer.wait_until_written(10s));
    EXPECT_EQ(read_bytes(settings::unusable_copy_path(path)), c.content);
    EXPECT_EQ(Settings::load(path).ptt_binding, "key:F10");
  }
}

TEST(SettingsWriter, AFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  TempFolder folder;
  const fs::path path = folder / "settings.json";
  const std::string mine = "{\"base_url\": \"https://voice.example.org\",}";
  write_bytes(path, mine);
  fs::create_directory(settings::unusable_copy_path(path));
  write_bytes(settings::unusable_copy_path(path) / "in the way", "x");
  test_support::StderrCapture quiet;
  auto file = settings::load_file(path);
  Failures failures;
  SettingsWriter writer(path, file.other_members, file.unusable, failures.recorder());

  writer.save(with_binding(file, "key:F9"));
  ASSERT_TRUE(writer.wait_until_written(10s));
  ASSERT_EQ(failures.all().size(), 1u);
  EXPECT_EQ(failures.all()[0], "could not keep the unusable settings file as '" +
                                   settings::unusable_copy_path(path).string() + "': Is a directory");
  EXPECT_EQ(read_bytes(path), mine);

  // Out of the way, the next save keeps it and writes.
  fs::remove_all(settings::unusable_copy_path(path));
  writer.save(with_binding(file, "key:F10"));
  ASSERT_TRUE(writer.wait_until_written(10s));
  EXPECT_EQ(failures.all().size(), 1u);
  EXPECT_EQ(read_bytes(settings::unusable_copy_path(path)), mine);
  EXPECT_EQ(Settings::load(path).ptt_binding, "key:F10");
}

TEST(SettingsWriter, SavesLandInTheOrderAskedAndTheLastOneWins) {
  TempFolder folder;
  const fs::path path = folder / "settings.json";
  std::mutex mutex;
  std::vector<int> written;
  SettingsWriter writer(path, {}, false, nullptr,
                        [&](const Settings& s, const fs::path& to, const settings::OtherMembers& others) {
                          {
                            std::lock_guard lock(mutex);
                            written.push_back(std::stoi(s.ptt_binding.substr(5)));
                          }
                          return SettingsWriter::default_save(s, to, others);
                        });
  constexpr int kSaves = 200;
  for (int i = 1; i <= kSaves; ++i) writer.save(Settings{"https://voice.example.org", "key:F" + std::to_string(i)});
  ASSERT_TRUE(writer.wait_until_written(10s));
  std::lock_guard lock(mutex);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), kSaves);
  for (std::size_t i = 1; i < written.size(); ++i) EXPECT_LT(written[i - 1], written[i]) << "an older save came later";
  EXPECT_EQ(read_bytes(path), *(Settings{"https://voice.example.org", "key:F200"}.serialize()));
}

TEST(SettingsWriter, WhatIsStillWaitingIsWrittenBeforeItEnds) {
  TempFolder folder;
  const fs::path path = folder / "settings.json";
  {
    SettingsWriter writer(path, {}, false, nullptr);
    writer.save(Settings{"https://voice.example.org", "key:F1"});
    writer.save(Settings{"https://voice.example.org", "key:F2"});
  }
  EXPECT_EQ(Settings::load(path).ptt_binding, "key:F2");
}

}  // namespace
