// The Linux desktop backends on a private Xvfb (virtual_display.cpp): a real
// page (WebKitGTK, QtWebEngine) whose script makes the calls; no tray on that
// display.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contract_driver.hpp"

extern char** environ;

namespace contract {
namespace {

// Runs a program and gives back what it wrote on standard output.
std::string program_output(const std::vector<std::string>& argv) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string out;
  char buffer[512];
  for (ssize_t got; started == 0 && (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  close(pipe_ends[0]);
  if (started == 0) waitpid(pid, nullptr, 0);
  return out;
}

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

// There is no window manager on the test's display: the box is found by its
// title, given the focus and answered with Return, until the run is over.
std::function<void()> answer_setup_failure_box(const std::string& product_name) {
  auto over = std::make_shared<std::atomic<bool>>(false);
  auto answering = std::make_shared<std::thread>([product_name, over] {
    while (!*over) {
      const std::string found = program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + product_name + "$"});
      const std::string id = found.substr(0, found.find('\n'));
      if (!id.empty()) {
        program_output({"xdotool", "windowfocus", id});
        program_output({"xdotool", "key", "--window", id, "Return"});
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
