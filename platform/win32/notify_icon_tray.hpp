#pragma once
// The tray icon in the notification area (Shell_NotifyIconW) with its
// popup menu. Lives on the main thread; its hidden window receives the
// icon's mouse messages and the menu's commands. The icon is drawn at the
// small-icon size of that window's monitor, and drawn again when the
// monitor's scale changes (WM_DPICHANGED).
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <optional>

#include "../common/engine.hpp"
#include "icon_from_image.hpp"
#include "platform/backend.hpp"

namespace platform::win32 {

// Shell_NotifyIconW, or a test's stand-in for it.
using NotifyIconCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);

class NotifyIconTray final : public NativeTray {
 public:
  // Main thread. The error carries the system's text. An icon the
  // notification area does not take yet (common while the shell starts) is
  // no error: it is added again every kRetryMillis and on TaskbarCreated,
  // and on_shown_changed says whether it is shown (false once the first
  // kAbsenceMillis have passed without it).
  static Result<std::unique_ptr<NotifyIconTray>> create(TrayConfig config, std::weak_ptr<Backend> backend,
                                                         NotifyIconCall notify = &Shell_NotifyIconW);
  ~NotifyIconTray() override;  // removes the icon
  NotifyIconTray(const NotifyIconTray&) = delete;
  NotifyIconTray& operator=(const NotifyIconTray&) = delete;

  // The message that the notification area sends for the icon.
  static constexpr UINT kIconMessage = WM_APP + 7;
  // Menu command ids: this base plus the entry's position.
  static constexpr UINT kFirstCommand = 1000;
  static constexpr UINT kRetryMillis = 1000;
  static constexpr UINT kAbsenceMillis = 3000;

  HWND window() const { return hwnd_; }
  HMENU menu() const { return menu_; }

 private:
  friend class NotifyIconTrayProcedure;
  NotifyIconTray(TrayConfig config, std::weak_ptr<Backend> backend, NotifyIconCall notify);
  bool add_icon();
  void on_dpi_changed(UINT dpi);
  // Adds the icon, or keeps trying.
  void place_icon();
  void on_timer(UINT_PTR timer);
  void report_shown(bool shown);
  void on_icon_message(UINT mouse_message);
  void on_command(UINT id);
  void open_menu();
  void send_tray_event(TrayEvent event);

  TrayConfig config_;
  std::weak_ptr<Backend> backend_;
  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  OwnedIcon icon_;
  UINT taskbar_created_ = 0;
  NotifyIconCall notify_;
  bool shown_ = false;
  bool absence_due_ = true;  // the first kAbsenceMillis have not passed yet
  std::optional<bool> reported_;
};

}  // namespace platform::win32
