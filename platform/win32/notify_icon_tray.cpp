#include "notify_icon_tray.hpp"

#include <shellapi.h>

#include "support/error_text.hpp"
#include "support/wide_text.hpp"

namespace platform::win32 {
namespace {

constexpr const wchar_t* kClassName = L"NuvraTrayWindow";
constexpr UINT kIconId = 1;

}  // namespace

class NotifyIconTrayProcedure {
 public:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<NotifyIconTray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      if (message == NotifyIconTray::kIconMessage) {
        self->on_icon_message(LOWORD(lparam));
        return 0;
      }
      if (message == WM_COMMAND && HIWORD(wparam) == 0) {
        self->on_command(LOWORD(wparam));
        return 0;
      }
      // Explorer restarted: the notification area forgot every icon.
      if (self->taskbar_created_ && message == self->taskbar_created_) {
        self->report_shown(self->add_icon());
        return 0;
      }
      if (message == NotifyIconTray::kShownMessage) {
        self->report_shown(wparam != 0);
        return 0;
      }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

NotifyIconTray::NotifyIconTray(TrayConfig config, std::weak_ptr<Backend> backend)
    : config_(std::move(config)), backend_(std::move(backend)) {}

Result<std::unique_ptr<NotifyIconTray>> NotifyIconTray::create(TrayConfig config, std::weak_ptr<Backend> backend) {
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = NotifyIconTrayProcedure::procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kClassName;
    return RegisterClassExW(&cls);
  }();
  if (!atom) return failure("cannot register the tray window class: " + last_error_text());

  std::unique_ptr<NotifyIconTray> tray(new NotifyIconTray(std::move(config), std::move(backend)));
  // A hidden top-level window rather than a message-only one: the popup
  // menu closes properly only when its owner can be the foreground window.
  tray->hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!tray->hwnd_) return failure("cannot create the tray window: " + last_error_text());
  SetWindowLongPtrW(tray->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));

  tray->menu_ = CreatePopupMenu();
  if (!tray->menu_) return failure("cannot create the tray menu: " + last_error_text());
  UINT command = kFirstCommand;
  for (const auto& entry : tray->config_.menu) {
    BOOL added = entry.kind == MenuEntry::Kind::Separator
                     ? AppendMenuW(tray->menu_, MF_SEPARATOR, 0, nullptr)
                     : AppendMenuW(tray->menu_, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED), command,
                                   to_wide(entry.label).c_str());
    if (!added) return failure("cannot add '" + entry.label + "' to the tray menu: " + last_error_text());
    ++command;
  }

  tray->icon_ = icon_from_image(tray->config_.icon);
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (!tray->add_icon()) return failure("cannot add the tray icon: " + last_error_text());
  // The notification area shows an icon it accepted; reported from the
  // loop, after create_tray has returned.
  PostMessageW(tray->hwnd_, kShownMessage, TRUE, 0);
  return tray;
}

NotifyIconTray::~NotifyIconTray() {
  if (hwnd_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (menu_) DestroyMenu(menu_);
}

bool NotifyIconTray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd_;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | (icon_.get() ? NIF_ICON : 0);
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_.get();
  return Shell_NotifyIconW(NIM_ADD, &data);
}

void NotifyIconTray::report_shown(bool shown) {
  if (reported_ && shown == last_shown_) return;
  reported_ = true;
  last_shown_ = shown;
  if (!config_.on_shown_changed) return;
  if (auto backend = backend_.lock()) config_.on_shown_changed(AppHandle(backend), shown);
}

void NotifyIconTray::on_icon_message(UINT mouse_message) {
  using Kind = TrayEvent::Kind;
  using Button = TrayEvent::Button;
  using State = TrayEvent::ButtonState;
  switch (mouse_message) {
    case WM_LBUTTONDOWN: send_tray_event({Kind::Click, Button::Left, State::Down}); break;
    case WM_LBUTTONUP:
      send_tray_event({Kind::Click, Button::Left, State::Up});
      if (config_.menu_on_left_click) open_menu();
      break;
    case WM_RBUTTONDOWN: send_tray_event({Kind::Click, Button::Right, State::Down}); break;
    case WM_RBUTTONUP:
      send_tray_event({Kind::Click, Button::Right, State::Up});
      open_menu();
      break;
    case WM_MBUTTONDOWN: send_tray_event({Kind::Click, Button::Middle, State::Down}); break;
    case WM_MBUTTONUP: send_tray_event({Kind::Click, Button::Middle, State::Up}); break;
    case WM_LBUTTONDBLCLK: send_tray_event({Kind::DoubleClick, Button::Left, State::Up}); break;
    case WM_MOUSEMOVE: send_tray_event({Kind::Move}); break;
    default: break;
  }
}

// The documented dance: the owner becomes the foreground window so that a
// click elsewhere closes the menu, and a posted WM_NULL after it.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-trackpopupmenu
void NotifyIconTray::open_menu() {
  POINT at{};
  GetCursorPos(&at);
  SetForegroundWindow(hwnd_);
  TrackPopupMenu(menu_, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, hwnd_, nullptr);
  PostMessageW(hwnd_, WM_NULL, 0, 0);
}

void NotifyIconTray::on_command(UINT id) {
  if (id < kFirstCommand || id - kFirstCommand >= config_.menu.size()) return;
  const auto& entry = config_.menu[id - kFirstCommand];
  if (entry.kind != MenuEntry::Kind::Item || !config_.on_menu_event) return;
  auto backend = backend_.lock();
  if (!backend) return;
  config_.on_menu_event(AppHandle(backend), entry.id);
}

void NotifyIconTray::send_tray_event(TrayEvent event) {
  if (!config_.on_tray_event) return;
  auto backend = backend_.lock();
  if (!backend) return;
  config_.on_tray_event(AppHandle(backend), event);
}

}  // namespace platform::win32
