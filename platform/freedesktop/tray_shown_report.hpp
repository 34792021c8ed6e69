#pragma once
// Whether some tray on the desktop shows the icon, told to the application
// as TrayConfig::on_shown_changed promises: "shown" as soon as one does;
// "not shown" once if none does within a few seconds; afterwards every
// change. The icon may be shown two ways (a StatusNotifierItem, an XEmbed
// icon); either counts.
#include <glib.h>

#include <functional>

namespace platform::freedesktop {

class TrayShownReport {
 public:
  // Main thread (GLib's main context). The grace period starts now.
  explicit TrayShownReport(std::function<void(bool shown)> report);
  ~TrayShownReport();
  TrayShownReport(const TrayShownReport&) = delete;
  TrayShownReport& operator=(const TrayShownReport&) = delete;

  void set_item_shown(bool shown);
  void set_embedded(bool embedded);

 private:
  void update();
  static gboolean on_grace_over(gpointer self);

  std::function<void(bool)> report_;
  bool item_shown_ = false;
  bool embedded_ = false;
  // Until the grace period is over only "shown" is reported.
  bool decided_ = false;
  bool reported_ = false;
  bool last_shown_ = false;
  guint grace_source_ = 0;
};

}  // namespace platform::freedesktop
