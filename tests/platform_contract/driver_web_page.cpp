// The Linux desktop backends on a private Xvfb (virtual_display.cpp): a real
// page (WebKitGTK, QtWebEngine) whose script makes the calls; no tray on that
// display, and none on the session bus unless a test starts one.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contract_driver.hpp"
#include "private_tray_host.hpp"
#include "../platform_gtk/program_output.hpp"

namespace contract {
namespace {

std::string percent_encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

void prepare() {
  // Chromium's sandbox refuses root, which test machines run as; the engine's
  // own setting switches it off for this test program only.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

std::string page_url() { return "about:blank"; }

void page_makes_calls(const platform::AppHandle& app, const std::string& label, std::vector<PageCall> calls) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& call : calls) list.push_back({{"command", call.command}, {"args", call.args}});
  const std::string page = R"(<!doctype html><title>contract</title><script>
(async function () {
  for (const call of )" + list.dump() + R"() {
    let report;
    try { report = { ok: true, value: await window.__nuvraInvoke(call.command, call.args) }; }
    catch (e) { report = { ok: false, value: e }; }
    await window.__nuvraInvoke('report', report);
  }
})();
</script>)";
  if (auto window = app.get_window(label)) (void)window->navigate("data:text/html;charset=utf-8," + percent_encoded(page));
}

void desktop_reports_tray(const platform::AppHandle&, bool) {}

// A stand-in panel's tray on a session bus of the test's own.
bool tray_host_can_come_and_go(const platform::AppHandle&) { return start_tray_host(); }

void tray_host_leaves(const platform::AppHandle&) { stop_tray_host(); }

void tray_host_returns(const platform::AppHandle&) { (void)start_tray_host(); }

// There is no window manager on the test's display: the box is found by its
// title, given the focus and answered with Return, until the run is over.
std::function<void()> answer_setup_failure_box(const std::string& product_name) {
  auto over = std::make_shared<std::atomic<bool>>(false);
  auto answering = std::make_shared<std::thread>([product_name, over] {
    while (!*over) {
      const std::string found = gtk_test::program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + product_name + "$"});
      const std::string id = found.substr(0, found.find('\n'));
      if (!id.empty()) {
        gtk_test::program_output({"xdotool", "windowfocus", id});
        gtk_test::program_output({"xdotool", "key", "--window", id, "Return"});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  return [over, answering] {
    *over = true;
    answering->join();
  };
}

}  // namespace contract
