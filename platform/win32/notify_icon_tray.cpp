#include "notify_icon_tray.hpp"

#include <shellapi.h>

#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "window_dpi.hpp"

namespace platform::win32 {
namespace {

constexpr const wchar_t* kClassName = L"NuvraTrayWindow";
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT_PTR kAbsenceTimer = 2;
// Posted to itself: on_shown_changed never runs inside create_tray.
constexpr UINT kReportMessage = WM_APP + 8;

// The notification area shows small icons of the scale of its monitor.
OwnedIcon tray_icon(const std::optional<Image>& image, UINT dpi) {
  return icon_from_image(image, GetSystemMetricsForDpi(SM_CXSMICON, dpi));
}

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
      if (message == WM_TIMER) {
        self->on_timer(wparam);
        return 0;
      }
      if (message == kReportMessage) {
        self->report_shown(self->shown_);
        return 0;
      }
      // The hidden window sits at the primary monitor's origin, so its DPI
      // is that of the main taskbar's notification area. It has no size
      // to adjust.
      if (message == WM_DPICHANGED) {
        self->on_dpi_changed(HIWORD(wparam));
        return 0;
      }
      // Explorer (re)started: the notification area forgot every icon.
      if (self->taskbar_created_ && message == self->taskbar_created_) {
        self->shown_ = false;
        self->place_icon();
        return 0;
      }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

NotifyIconTray::NotifyIconTray(TrayConfig config, std::weak_ptr<Backend> backend, NotifyIconCall notify)
    : config_(std::move(config)), backend_(std::move(backend)), notify_(notify) {}

Result<std::unique_ptr<NotifyIconTray>> NotifyIconTray::create(TrayConfig config, std::weak_ptr<Backend> backend,
                                                               NotifyIconCall notify) {
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = NotifyIconTrayProcedure::procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kClassName;
    return RegisterClassExW(&cls);
  }();
  if (!atom) return failure("cannot register the tray window class: " + last_error_text());

  std::unique_ptr<NotifyIconTray> tray(new NotifyIconTray(std::move(config), std::move(backend), notify));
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

  tray->icon_ = tray_icon(tray->config_.icon, window_dpi(tray->hwnd_));
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  SetTimer(tray->hwnd_, kAbsenceTimer, kAbsenceMillis, nullptr);
  tray->place_icon();
  return tray;
}

NotifyIconTray::~NotifyIconTray() {
  if (hwnd_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd_;
    data.uID = kIconId;
    KillTimer(hwnd_, kRetryTimer);
    KillTimer(hwnd_, kAbsenceTimer);
    if (shown_) notify_(NIM_DELETE, &data);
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
  return notify_(NIM_ADD, &data);
}

// An icon not shown yet gets the new one when it is added. Should the
// change not go through, the old size stays: still an icon.
void NotifyIconTray::on_dpi_changed(UINT dpi) {
  OwnedIcon icon = tray_icon(config_.icon, dpi);
  if (!icon.get()) return;
  icon_ = std::move(icon);
  if (!shown_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd_;
  data.uID = kIconId;
  data.uFlags = NIF_ICON;
  data.hIcon = icon_.get();
  notify_(NIM_MODIFY, &data);
}

void NotifyIconTray::place_icon() {
  shown_ = add_icon();
  if (shown_) {
    KillTimer(hwnd_, kRetryTimer);
    PostMessageW(hwnd_, kReportMessage, 0, 0);
    return;
  }
  SetTimer(hwnd_, kRetryTimer, kRetryMillis, nullptr);
  if (!absence_due_) PostMessageW(hwnd_, kReportMessage, 0, 0);
}

void NotifyIconTray::on_timer(UINT_PTR timer) {
  if (timer == kAbsenceTimer) {
    KillTimer(hwnd_, kAbsenceTimer);
    absence_due_ = false;
    if (!shown_) report_shown(false);
  } else if (timer == kRetryTimer && !shown_) {
    place_icon();
  }
}

// Only changes are reported; a missing icon only once the grace time is over.
void NotifyIconTray::report_shown(bool shown) {
  if (!shown && absence_due_) return;
  if (reported_ == shown) return;
  reported_ = shown;
  if (!config_.on_shown_changed) return;
  auto backend = backend_.lock();
  if (!backend) return;
  config_.on_shown_changed(AppHandle(backend), shown);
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
