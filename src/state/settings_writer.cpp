#include "state/settings_writer.hpp"

#include <utility>

namespace state {

SettingsWriter::SettingsWriter(std::filesystem::path path, settings::OtherMembers others, bool keep_file_aside,
                               OnFailure on_failure, Save save)
    : path_(std::move(path)),
      others_(std::move(others)),
      on_failure_(std::move(on_failure)),
      save_(std::move(save)),
      keep_file_aside_(keep_file_aside) {}

SettingsWriter::~SettingsWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SettingsWriter::save(settings::Settings settings) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(settings);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

bool SettingsWriter::wait_until_written(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return !waiting_ && !writing_; });
}

std::expected<void, settings::IoError> SettingsWriter::default_save(const settings::Settings& settings,
                                                                    const std::filesystem::path& path,
                                                                    const settings::OtherMembers& others) {
  return settings.save(path, others);
}

void SettingsWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || stopping_; });
    // What is waiting is written even when stopping: it is the user's change.
    if (!waiting_) return;
    settings::Settings next = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    auto written = write(next);
    if (!written && on_failure_) on_failure_(written.error().message);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

std::expected<void, settings::IoError> SettingsWriter::write(const settings::Settings& settings) {
  if (keep_file_aside_) {
    // Never written over: the user may still want what it holds.
    if (auto kept = settings::keep_unusable_file(path_); !kept) return kept;
    keep_file_aside_ = false;
  }
  return save_(settings, path_, others_);
}

}  // namespace state
