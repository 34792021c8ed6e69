#include "win32_backend.hpp"

#include <shlobj.h>

#include <atomic>
#include <iostream>

#include "app_user_model_id.hpp"
#include "platform/dialog.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "notify_icon_tray.hpp"
#include "web_view2.hpp"
#include "web_window.hpp"

namespace platform {

namespace {
std::atomic<win32::WebViewStarter (*)(std::filesystem::path)> chosen_starter{&win32::web_view2_starter};
}  // namespace

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  auto backend = win32::Win32Backend::create(chosen_starter.load());
  if (!backend) return std::unexpected(BuildError{BuildError::Kind::Other, backend.error().message});
  return std::shared_ptr<Backend>(*backend);
}

}  // namespace platform

namespace platform::win32 {
namespace {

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

void use_web_view_starter(WebViewStarter (*starter)(std::filesystem::path)) { chosen_starter.store(starter); }

Win32Backend::~Win32Backend() { close_everything(); }

Result<std::filesystem::path> Win32Backend::profile_dir() {
  auto local = known_folder(FOLDERID_LocalAppData, "local application data");
  if (!local) return local;
  return *local / to_wide(config.identifier) / L"WebView2";
}

bool Win32Backend::on_main_thread() const { return tasks_->on_owner_thread(); }

bool Win32Backend::post(std::function<void()> task) { return tasks_->post(std::move(task)); }

void Win32Backend::run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) {
  quit_ = false;
  MSG message;
  while (!quit_ && keep_running()) {
    DWORD wait = INFINITE;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      wait = static_cast<DWORD>(left);
    }
    // Also wakes for messages already in the queue but looked at before.
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (!quit_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit_ = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (!keep_running()) break;
    }
  }
  quit_ = false;
}

void Win32Backend::quit_loop() { quit_ = true; }

Result<std::shared_ptr<NativeWindow>> Win32Backend::make_window(WindowConfig config, WindowParts parts) {
  // Before the window shows, so the taskbar groups it under the shortcut's id.
  set_app_user_model_id(this->config.identifier);
  auto profile = profile_dir();
  if (!profile) return std::unexpected(profile.error());
  WebWindow::Context context{
      [weak = std::weak_ptr<Win32Backend>(std::static_pointer_cast<Win32Backend>(shared_from_this()))](
          std::function<void()> task) {
        auto self = weak.lock();
        return self && self->tasks_->post(std::move(task));
      },
      std::move(parts.host), std::move(parts.scripts), std::move(parts.fallback_icon), starter_(*profile)};
  auto window = WebWindow::create(std::move(config), std::move(context));
  if (!window) return std::unexpected(window.error());
  // A window is usable only with its web view; setup fails without one.
  if (auto ready = (*window)->wait_for_web_view(); !ready) {
    (*window)->destroy();
    return std::unexpected(ready.error());
  }
  return std::shared_ptr<NativeWindow>(*window);
}

Result<std::unique_ptr<NativeTray>> Win32Backend::make_tray(TrayConfig config) {
  auto tray = NotifyIconTray::create(std::move(config), weak_from_this());
  if (!tray) return std::unexpected(tray.error());
  return std::unique_ptr<NativeTray>(std::move(*tray));
}

void Win32Backend::report_setup_failure(const std::string& text) {
  std::cerr << text << "\n";
  // A windowed program's standard error is seen by nobody.
  show_message(MessageKind::Error, config.product_name.empty() ? "Error" : config.product_name, text);
}

// The roaming application data folder: the settings follow the user.
Result<std::filesystem::path> Win32Backend::config_dir() {
  auto roaming = known_folder(FOLDERID_RoamingAppData, "roaming application data");
  if (!roaming) return roaming;
  return *roaming / to_wide(config.identifier);
}

}  // namespace platform::win32
