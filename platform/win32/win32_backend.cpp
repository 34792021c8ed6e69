#include "win32_backend.hpp"

#include <shlobj.h>

#include <iostream>

#include "app_user_model_id.hpp"
#include "platform/dialog.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "web_view2.hpp"

namespace platform {

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  auto backend = win32::Win32Backend::create(&win32::web_view2_starter);
  if (!backend) return std::unexpected(BuildError{BuildError::Kind::Other, backend.error().message});
  return std::shared_ptr<Backend>(*backend);
}

}  // namespace platform

namespace platform::win32 {
namespace {

// Scripts sent on the way out (a last release of push-to-talk) get this long
// to reach their pages.
constexpr unsigned long long kScriptDrainMillis = 2000;
constexpr DWORD kScriptDrainPollMillis = 5;

Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id, const char* name) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  if (FAILED(hr)) {
    CoTaskMemFree(path);
    return failure(std::string("cannot find the ") + name + " folder: " + hresult_text(hr));
  }
  std::filesystem::path folder(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

Win32Backend::Win32Backend(ComApartment apartment, std::unique_ptr<MessageWindow> tasks,
                           WebViewStarter (*starter)(std::filesystem::path))
    : apartment_(std::move(apartment)), tasks_(std::move(tasks)), starter_(starter) {}

Result<std::shared_ptr<Win32Backend>> Win32Backend::create(WebViewStarter (*starter)(std::filesystem::path)) {
  auto apartment = ComApartment::enter();
  if (!apartment) return std::unexpected(apartment.error());
  auto tasks = MessageWindow::create();
  if (!tasks) return std::unexpected(tasks.error());
  return std::shared_ptr<Win32Backend>(new Win32Backend(std::move(*apartment), std::move(*tasks), starter));
}

Win32Backend::~Win32Backend() { close_everything(); }

std::shared_ptr<Window> Win32Backend::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::filesystem::path> Win32Backend::profile_dir() {
  auto local = known_folder(FOLDERID_LocalAppData, "local application data");
  if (!local) return local;
  return *local / to_wide(config.identifier) / L"WebView2";
}

Result<std::shared_ptr<Window>> Win32Backend::create_window(WindowConfig config) {
  if (!tasks_->on_owner_thread()) return failure("windows can only be created on the main thread");
  if (config.label.empty()) return failure("a window needs a label");
  if (get_window(config.label)) return failure("a window labelled '" + config.label + "' already exists");
  auto profile = profile_dir();
  if (!profile) return std::unexpected(profile.error());

  const std::string label = config.label;
  WebWindowHost::Context context{
      [weak = weak_from_this()](std::function<void()> task) {
        auto self = weak.lock();
        return self && self->tasks_->post(std::move(task));
      },
      weak_from_this(), scripts_, this->config.default_window_icon, starter_(*profile)};
  auto window = WebWindowHost::create(std::move(config), std::move(context));
  if (!window) return std::unexpected(window.error());
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(label, *window);
  }
  // A window is usable only with its web view; setup fails without one.
  if (auto ready = (*window)->wait_for_web_view(); !ready) {
    (*window)->destroy();
    return std::unexpected(ready.error());
  }
  return std::shared_ptr<Window>(*window);
}

Result<> Win32Backend::create_tray(TrayConfig config) {
  if (!tasks_->on_owner_thread()) return failure("the tray can only be created on the main thread");
  auto tray = NotifyIconTray::create(std::move(config), weak_from_this());
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

void Win32Backend::run_on_main_thread(std::function<void()> task) { tasks_->post(std::move(task)); }

void Win32Backend::exit(int code) {
  tasks_->post([weak = weak_from_this(), code] {
    if (auto self = weak.lock()) self->begin_exit(code);
  });
}

// The roaming application data folder: the settings follow the user.
Result<std::filesystem::path> Win32Backend::config_dir() {
  auto roaming = known_folder(FOLDERID_RoamingAppData, "roaming application data");
  if (!roaming) return roaming;
  return *roaming / to_wide(config.identifier);
}

int Win32Backend::run(RunEventHandler on_run_event) {
  if (!tasks_->on_owner_thread()) {
    std::cerr << "the event loop must run on the thread that built the application\n";
    return 1;
  }
  set_app_user_model_id(config.identifier);
  on_run_event_ = std::move(on_run_event);
  running_ = true;
  exiting_ = false;
  ended_ = false;
  exit_code_ = 0;
  tasks_->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->start_up();
  });

  MSG message;
  for (bool quit = false; !quit;) {
    if (exiting_) {
      if (scripts_->idle() || GetTickCount64() >= drain_deadline_) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, kScriptDrainPollMillis, QS_ALLINPUT);
    } else {
      WaitMessage();
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  running_ = false;
  ended_ = true;
  emit_run_event(RunEvent::Kind::Exit, exit_code_);
  close_everything();
  return exit_code_;
}

void Win32Backend::start_up() {
  if (exiting_) return;
  if (setup_hook) {
    auto ready = setup_hook(handle());
    if (!ready) {
      const std::string text = "Failed to setup app: " + ready.error().message;
      std::cerr << text << "\n";
      // A windowed program's standard error is seen by nobody.
      show_message(MessageKind::Error, config.product_name.empty() ? "Error" : config.product_name, text);
      exiting_ = true;
      exit_code_ = 1;
      drain_deadline_ = 0;
      PostQuitMessage(1);
      return;
    }
  }
  emit_run_event(RunEvent::Kind::Ready, 0);
}

void Win32Backend::begin_exit(int code) {
  if (exiting_ || !running_) return;
  exiting_ = true;
  exit_code_ = code;
  emit_run_event(RunEvent::Kind::ExitRequested, code);
  // Scripts the handler just sent are counted already; the loop keeps
  // running until their evaluations come back or the time is up.
  drain_deadline_ = GetTickCount64() + kScriptDrainMillis;
}

void Win32Backend::emit_run_event(RunEvent::Kind kind, int code) {
  if (!on_run_event_) return;
  RunEvent event{kind, code};
  on_run_event_(handle(), event);
}

void Win32Backend::close_everything() {
  std::map<std::string, std::shared_ptr<WebWindowHost>, std::less<>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  for (auto& [label, window] : windows) window->destroy();
  trays_.clear();
}

void Win32Backend::window_event(Window& window, WindowEvent& event) {
  if (ended_) return;
  if (window_event_handler) window_event_handler(window, event);
}

void Win32Backend::page_call(Invoke invoke) { dispatch_invoke(handle(), std::move(invoke)); }

void Win32Backend::window_destroyed(const std::string& label) {
  // Called from inside the window's own message handling: the window object
  // must outlive that call, so it leaves the table a moment later.
  std::shared_ptr<WebWindowHost> leaving;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    leaving = std::move(it->second);
    windows_.erase(it);
  }
  tasks_->post([leaving] {});
}

}  // namespace platform::win32
