// Message dialogs, shown from a worker thread and from the main thread,
// answered with the keyboard through the X server.
#include <atomic>
#include <thread>

#include "app_harness.hpp"
#include "platform/dialog.hpp"

namespace gtk_test {
namespace {

struct DialogCase {
  const char* name;
  bool from_main_thread;
  const char* key;
  bool question;
  bool expected;
  friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }
};

class DialogTest : public GtkAppTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(DialogTest, IsAnsweredWhileTheMainLoopRuns) {
  const DialogCase& c = GetParam();
  const std::string title = unique_name("Dialog");
  run_app([&](const platform::AppHandle& app) {
    std::atomic<bool> answered{false};
    std::atomic<bool> result{false};
    auto show = [&] {
      if (c.question) {
        result = platform::ask_yes_no(title, "Install the update now?");
      } else {
        platform::show_message(platform::MessageKind::Error, title, "Something failed.");
        result = true;
      }
      answered = true;
    };
    std::thread asker;
    if (c.from_main_thread) {
      app.run_on_main_thread(show);
    } else {
      asker = std::thread(show);
    }
    // The loop keeps serving other work while the dialog waits.
    std::atomic<bool> served{false};
    app.run_on_main_thread([&] { served = true; });
    EXPECT_TRUE(eventually([&] { return served.load(); }));

    answer_dialog(title, c.key, answered);
    EXPECT_TRUE(answered) << "the dialog was never answered";
    if (asker.joinable()) asker.join();
    EXPECT_EQ(result.load(), c.expected);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogTest,
    testing::Values(DialogCase{"WorkerYes", false, "Return", true, true},
                    DialogCase{"WorkerNo", false, "Escape", true, false},
                    DialogCase{"MainThreadYes", true, "Return", true, true},
                    DialogCase{"WorkerMessage", false, "Return", false, true}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gtk_test
