#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "file_bytes.hpp"
#include "ptt_app.hpp"
#include "state/app_state.hpp"
#include "stderr_capture.hpp"
#include "temp_folder.hpp"

namespace {

using test_support::TempFolder;
using test_support::write_bytes;

TEST(AppState, BindingComesFromTheSettingsText) {
  struct {
    std::string stored;
    std::string binding;
    std::string label;
  } cases[] = {{"key:F8", "key:F8", "Key F8"},
               {"mouse:2", "mouse:2", "Mouse side button 2"},
               {"key:Ctrl", "key:Ctrl", "Ctrl"},
               {"not a binding", "mouse:1", "Mouse side button 1"}};
  for (const auto& c : cases) {
    state::AppState s(settings::Settings{"https://voice.example.org", c.stored}, "/nonexistent/settings.json");
    EXPECT_EQ(s.binding_token(), c.binding);
    EXPECT_EQ(s.binding_label(), c.label);
    EXPECT_FALSE(s.is_capturing());
    EXPECT_FALSE(s.signin_in_progress);
    EXPECT_EQ(s.settings_path, "/nonexistent/settings.json");
  }
}

TEST(AppState, LoadedUnparsableBindingAgreesWithTheSettingsText) {
  TempFolder folder;
  write_bytes(folder / "settings.json", R"({"ptt_binding": "garbage"})");
  auto loaded = settings::Settings::load(folder / "settings.json");
  state::AppState s(loaded, folder / "settings.json");
  EXPECT_EQ(s.binding_token(), "mouse:1");
  EXPECT_EQ(s.settings.ptt_binding, "mouse:1");
}

TEST(AppState, RegisteredOnceAndFoundFromTheApplication) {
  PttApp app;
  auto found = state::AppState::of(app.app());
  ASSERT_TRUE(found);
  EXPECT_EQ(found.get(), &app.state());
  auto second = std::make_shared<state::AppState>(settings::Settings::defaults(), "/elsewhere/settings.json");
  EXPECT_FALSE(app.app().manage(second));
  EXPECT_EQ(state::AppState::of(app.app()).get(), &app.state());
}

TEST(AppState, BaseUrlStaysTheSameAfterBindingChanges) {
  PttApp app({settings::Settings{"https://voice.example.org/prefix", "mouse:1"}});
  EXPECT_EQ(app.state().base_url(), "https://voice.example.org/prefix");
  app.state().set_binding(app.app(), ptt_core::Binding::parse_or_default("key:F8"));
  EXPECT_EQ(app.state().base_url(), "https://voice.example.org/prefix");
  ASSERT_TRUE(app.saved());
  auto saved = settings::Settings::load(app.settings_path);
  EXPECT_EQ(saved.base_url, "https://voice.example.org/prefix");
  EXPECT_EQ(saved.ptt_binding, "key:F8");
}

TEST(AppState, SetBindingSavesIntoARemovedFolderAndReportsFailures) {
  PttApp app;
  auto binding = ptt_core::Binding::parse_or_default("key:F8");
  app.state().set_binding(app.app(), binding);
  ASSERT_TRUE(app.saved());
  std::filesystem::remove_all(app.settings_path.parent_path());
  app.state().set_binding(app.app(), binding);  // saved again, same binding
  ASSERT_TRUE(app.saved());
  EXPECT_EQ(settings::Settings::load(app.settings_path).ptt_binding, "key:F8");

  // A file where the folder should be: the save fails, the binding holds.
  std::filesystem::remove_all(app.settings_path.parent_path());
  write_bytes(app.settings_path.parent_path(), "not a folder");
  test_support::StderrCapture err;
  app.state().set_binding(app.app(), ptt_core::Binding::parse_or_default("mouse:2"));
  ASSERT_TRUE(app.saved());
  EXPECT_EQ(err.text(), "could not save push-to-talk binding: Not a directory\n");
  EXPECT_EQ(platform::headless::wait_for_dialog_count(1).size(), 1u) << "said where the user sees it";
  EXPECT_EQ(app.state().binding_token(), "mouse:2");
  std::lock_guard lock(app.state().settings_mutex);
  EXPECT_EQ(app.state().settings.ptt_binding, "mouse:2");
}

TEST(AppState, CaptureWithoutMainWindowStillRuns) {
  PttApp app({settings::Settings::defaults(), /*main_window=*/false});
  app.state().begin_capture(app.app());
  EXPECT_TRUE(app.state().is_capturing());
  app.state().cancel_capture(app.app());
  EXPECT_FALSE(app.state().is_capturing());
}

TEST(AppState, CancellingWithNothingRunningSaysNothing) {
  PttApp app;
  app.state().cancel_capture(app.app());
  EXPECT_TRUE(app.evals().empty());
}

}  // namespace
