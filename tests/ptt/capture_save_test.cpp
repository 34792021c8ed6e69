// A capture completed by an input hook saves the new binding without the
// hook waiting for the disk: a low-level hook that overruns its time limit is
// removed by Windows, and push-to-talk would stop until the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"
#include "stderr_capture.hpp"

namespace {

namespace headless = platform::headless;
namespace input = platform::input;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A disk that takes as long as the test wants: every save waits until the
// gate opens, then writes for real.
struct SlowDisk {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int saves_started = 0;

  void let_through() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
  int started() {
    std::lock_guard lock(mutex);
    return saves_started;
  }
};

auto disk = std::make_shared<SlowDisk>();
PttApp* the_app = nullptr;

class SlowDiskEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    PttAppOptions options;
    options.save = [gate = disk](const settings::Settings& s, const std::filesystem::path& path,
                                 const settings::OtherMembers& others) {
      std::unique_lock lock(gate->mutex);
      ++gate->saves_started;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
      lock.unlock();
      return state::SettingsWriter::default_save(s, path, others);
    };
    app_ = std::make_unique<PttApp>(options);
    the_app = app_.get();
    ptt::start(app_->app());
    ASSERT_TRUE(headless::wait_for_listeners(1));
    ASSERT_TRUE(headless::wait_for_keyboard_hook());
    ASSERT_TRUE(headless::wait_for_mouse_hook());
  }
  void TearDown() override {
    disk->let_through();
    EXPECT_TRUE(stop_input_threads());
    the_app = nullptr;
    app_.reset();
  }

 private:
  std::unique_ptr<PttApp> app_;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new SlowDiskEnvironment);

std::string saved_binding() {
  return settings::Settings::load(the_app->settings_path).ptt_binding;
}

TEST(CaptureSave, TheHookAnswersAtOnceWhileTheDiskIsSlowAndTheFileFollows) {
  state::AppState& state = the_app->state();
  std::vector<std::pair<std::uint32_t, std::string>> captures = {{0x78, "key:F9"}, {0x76, "key:F7"}, {0x75, "key:F6"}};
  for (const auto& [vk, token] : captures) {
    state.begin_capture(the_app->app());
    const auto before = Clock::now();
    auto answer = headless::inject_keyboard_hook(input::kWmKeyDown, vk);
    const auto took = Clock::now() - before;
    ASSERT_EQ(answer, input::HookResult::PassOn);
    // Far below the save, which has not even begun to finish.
    EXPECT_LT(took, 250ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    std::cout << token << ": hook answered in "
              << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
    // In force at once, and the page heard of it.
    EXPECT_FALSE(state.is_capturing());
    EXPECT_EQ(state.binding_token(), token);
    auto evals = the_app->evals();
    const std::string bound = ptt::snippets::bound(token, ptt_core::label_of(token));
    EXPECT_NE(std::find(evals.begin(), evals.end(), bound), evals.end()) << bound;
    headless::inject_keyboard_hook(input::kWmKeyUp, vk);
  }
  ASSERT_TRUE(headless::wait_until([] { return disk->started() >= 1; }));
  EXPECT_FALSE(std::filesystem::exists(the_app->settings_path)) << "nothing got through the closed gate";

  disk->let_through();
  ASSERT_TRUE(state.settings_writer.wait_until_written(10s));
  // Written in order: the file ends with the last binding, and the saves
  // that waited were folded into one.
  EXPECT_EQ(saved_binding(), "key:F6");
  EXPECT_LE(disk->started(), 2);
}

TEST(CaptureSave, AFailingFolderIsReportedOnceInADialogAndTheBindingHolds) {
  disk->let_through();
  state::AppState& state = the_app->state();
  ASSERT_TRUE(state.settings_writer.wait_until_written(10s));
  std::filesystem::remove_all(the_app->settings_path.parent_path());
  test_support::write_bytes(the_app->settings_path.parent_path(), "a file where the folder belongs");

  test_support::StderrCapture err;
  for (std::uint32_t vk : {0x77u, 0x79u}) {  // F8, then F10
    state.begin_capture(the_app->app());
    const auto before = Clock::now();
    headless::inject_input(input::Event{input::Event::Kind::KeyPress, vk});
    ASSERT_TRUE(headless::wait_for_input_delivered());
    EXPECT_LT(Clock::now() - before, 1s);
    headless::inject_input(input::Event{input::Event::Kind::KeyRelease, vk});
    ASSERT_TRUE(headless::wait_for_input_delivered());
    ASSERT_TRUE(state.settings_writer.wait_until_written(10s));
  }
  EXPECT_EQ(state.binding_token(), "key:F10");
  EXPECT_EQ(err.text(), "could not save push-to-talk binding: Not a directory\n"
                        "could not save push-to-talk binding: Not a directory\n");
  auto dialogs = headless::wait_for_dialog_count(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, headless::DialogRecord::Kind::Warning);
  EXPECT_EQ(dialogs[0].title, "Nuvra Parlora");
  EXPECT_EQ(dialogs[0].text,
            "The new push-to-talk key could not be saved: Not a directory. It works until Nuvra Parlora quits.");
  // Once per run: the second failure said it on stderr only.
  EXPECT_EQ(headless::wait_for_dialog_count(2, 300ms).size(), 1u);
}

}  // namespace
