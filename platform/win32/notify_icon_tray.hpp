#pragma once
// The tray icon in the notification area (Shell_NotifyIconW) with its
// popup menu. Lives on the main thread; its hidden window receives the
// icon's mouse messages and the menu's commands.
#include <windows.h>

#include <memory>

#include "icon_from_image.hpp"
#include "../common/engine.hpp"
#include "platform/backend.hpp"

namespace platform::win32 {

class NotifyIconTray final : public NativeTray {
 public:
  // Main thread. The error carries the system's text.
  static Result<std::unique_ptr<NotifyIconTray>> create(TrayConfig config, std::weak_ptr<Backend> backend);
  ~NotifyIconTray() override;  // removes the icon
  NotifyIconTray(const NotifyIconTray&) = delete;
  NotifyIconTray& operator=(const NotifyIconTray&) = delete;

  // The message that the notification area sends for the icon.
  static constexpr UINT kIconMessage = WM_APP + 7;
  // Posted to itself: the icon was added (wparam TRUE) or could not be.
  static constexpr UINT kShownMessage = WM_APP + 8;
  // Menu command ids: this base plus the entry's position.
  static constexpr UINT kFirstCommand = 1000;

  HWND window() const { return hwnd_; }
  HMENU menu() const { return menu_; }

 private:
  friend class NotifyIconTrayProcedure;
  NotifyIconTray(TrayConfig config, std::weak_ptr<Backend> backend);
  bool add_icon();
  void on_icon_message(UINT mouse_message);
  void on_command(UINT id);
  void open_menu();
  void send_tray_event(TrayEvent event);
  // Tells on_shown_changed, once per change.
  void report_shown(bool shown);

  TrayConfig config_;
  std::weak_ptr<Backend> backend_;
  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  OwnedIcon icon_;
  UINT taskbar_created_ = 0;
  bool reported_ = false;
  bool last_shown_ = false;
};

}  // namespace platform::win32
