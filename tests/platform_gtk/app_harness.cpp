#include "app_harness.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace gtk_test {

void Log::add(nlohmann::json entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<nlohmann::json> Log::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::optional<nlohmann::json> Log::wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                            std::chrono::milliseconds limit) const {
  std::optional<nlohmann::json> found;
  eventually(
      [&] {
        for (const auto& entry : entries()) {
          if (match(entry)) {
            found = entry;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

AppRun GtkAppTest::run_app(const std::function<void(const platform::AppHandle&)>& scenario) {
  AppRun result;
  platform::Builder builder;
  builder.invoke_handler([this](const platform::AppHandle& app, platform::Invoke& call) {
    if (call.command == "report") {
      reports.add(call.args);
      call.responder.resolve(nullptr);
      return true;
    }
    return commands && commands(app, call);
  });
  builder.on_window_event([this](const platform::AppHandle& app, platform::Window& window,
                                 platform::WindowEvent& event) {
    if (on_window_event) on_window_event(app, window, event);
  });
  builder.setup([this](const platform::AppHandle& app) -> platform::Result<> {
    return setup ? setup(app) : platform::Result<>{};
  });
  auto app = builder.build(identity);
  if (!app) {
    ADD_FAILURE() << "cannot build the app: " << app.error().message;
    return result;
  }
  std::thread worker;
  result.exit_code = app->run([&](const platform::AppHandle& handle, platform::RunEvent& event) {
    if (on_run_event) on_run_event(handle, event);
    result.events.push_back(event);
    if (event.kind == platform::RunEvent::Kind::Ready) {
      worker = std::thread([&, handle] {
        scenario(handle);
        handle.exit(0);
      });
    }
  });
  if (worker.joinable()) worker.join();
  return result;
}

std::string unique_name(const std::string& stem) {
  static std::atomic<int> counter{0};
  return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

platform::WindowConfig page_window(const std::string& label, const std::string& title, const std::string& url) {
  platform::WindowConfig config;
  config.label = label;
  config.title = title;
  config.url = url;
  config.width = 640;
  config.height = 480;
  return config;
}

bool answer_dialog(const std::string& title, const std::string& key, const std::atomic<bool>& answered) {
  bool found = false;
  eventually(
      [&] {
        if (answered) return true;
        std::string ids = program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        std::string id = ids.substr(0, ids.find('\n'));
        if (!id.empty()) {
          found = true;
          program_output({"xdotool", "windowfocus", id});
          program_output({"xdotool", "key", "--window", id, key});
          program_output({"xdotool", "key", key});
        }
        return answered.load();
      },
      30s);
  return found;
}

}  // namespace gtk_test
