// The headless backend: its page is the test's control surface, which posts
// what the bridge would; the desktop's tray report is the test's to give.
#include <atomic>
#include <mutex>
#include <thread>

#include "contract_driver.hpp"
#include "platform/headless.hpp"

namespace contract {
namespace {

std::mutex pages_mutex;
// Joined when replaced, and at exit.
std::vector<std::jthread> pages;

void join_pages() {
  std::vector<std::jthread> running;
  {
    std::lock_guard lock(pages_mutex);
    running.swap(pages);
  }
  for (auto& page : running) page.join();
}

nlohmann::json posted(const nlohmann::json& command, const nlohmann::json& args) {
  static std::atomic<std::uint64_t> next_id{1};
  return {{"key", "contract"}, {"id", next_id++}, {"command", command}, {"args", args}};
}

}  // namespace

void prepare() {
  join_pages();
  platform::headless::reset();
}

std::string page_url() { return "https://parlora.example/contract"; }

void page_makes_calls(const platform::AppHandle&, const std::string& label, std::vector<PageCall> calls) {
  std::lock_guard lock(pages_mutex);
  pages.emplace_back([label, calls = std::move(calls)] {
    namespace headless = platform::headless;
    for (const auto& call : calls) {
      auto answer = headless::post_page_message(label, posted(call.command, call.args).dump()).get();
      if (!answer.answered) return;
      nlohmann::json report{{"ok", answer.ok}, {"value", answer.value}};
      headless::post_page_message(label, posted("report", report).dump(-1, ' ', false,
                                                                        nlohmann::json::error_handler_t::replace))
          .get();
    }
  });
}

void desktop_reports_tray(const platform::AppHandle& app, bool shown) {
  // As a desktop would: later, from the loop.
  app.run_on_main_thread([shown] {
    std::thread([shown] { platform::headless::report_tray_shown(shown); }).detach();
  });
}

bool tray_host_can_come_and_go(const platform::AppHandle&) { return true; }

void tray_host_leaves(const platform::AppHandle&) { platform::headless::report_tray_shown(false); }

void tray_host_returns(const platform::AppHandle&) { platform::headless::report_tray_shown(true); }

std::function<void()> answer_setup_failure_box(const std::string&) {
  return [] {};
}

}  // namespace contract
