#pragma once
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "settings/settings.hpp"

namespace state {

// Writes the settings file on a thread of its own, so that whoever changes
// a value (an input hook that must answer within milliseconds among them)
// never waits for the disk. Saves are written one after another in the order
// they were asked for; one asked for while another still waits replaces it,
// since it holds everything the older one would have written.
class SettingsWriter {
 public:
  using Save = std::function<std::expected<void, settings::IoError>(const settings::Settings&,
                                                                   const std::filesystem::path&,
                                                                   const settings::OtherMembers&)>;
  // Called on the writer's thread with the reason of a failed save.
  using OnFailure = std::function<void(const std::string& reason)>;

  // `keep_file_aside`: the file at `path` could not be used when it was
  // loaded, so its bytes are moved aside before the first save over it; a
  // save that cannot move them fails and writes nothing.
  SettingsWriter(std::filesystem::path path, settings::OtherMembers others, bool keep_file_aside, OnFailure on_failure,
                 Save save = default_save);
  // Writes what is still waiting, then ends the thread.
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // Returns at once; the thread starts with the first save.
  void save(settings::Settings settings);
  // Waits, at most `timeout`, until every save asked for has been tried.
  bool wait_until_written(std::chrono::milliseconds timeout);

  static std::expected<void, settings::IoError> default_save(const settings::Settings& settings,
                                                             const std::filesystem::path& path,
                                                             const settings::OtherMembers& others);

 private:
  void run();
  std::expected<void, settings::IoError> write(const settings::Settings& settings);

  const std::filesystem::path path_;
  const settings::OtherMembers others_;
  const OnFailure on_failure_;
  const Save save_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<settings::Settings> waiting_;
  bool writing_ = false;
  bool stopping_ = false;
  // Only the writer's thread touches it once that runs.
  bool keep_file_aside_;
  std::thread thread_;
};

}  // namespace state
