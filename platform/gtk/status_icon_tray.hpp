#pragma once
// The tray icon: an XEmbed GtkStatusIcon with a popup menu.
#include <gtk/gtk.h>

#include <memory>

#include "platform/result.hpp"
#include "platform/tray.hpp"

namespace platform {
class Backend;
}

namespace platform::gtk {

class StatusIconTray {
 public:
  // Main thread. Without a tray host the icon simply stays unembedded.
  static Result<std::unique_ptr<StatusIconTray>> create(TrayConfig config, std::weak_ptr<Backend> app);
  ~StatusIconTray();
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

 private:
  StatusIconTray(TrayConfig config, std::weak_ptr<Backend> app);
  void build_menu();
  void pop_up_menu(guint button, guint32 time);
  void report(const TrayEvent& event);
  void report_menu(const std::string& id);

  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton*, gpointer self);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton*, gpointer self);
  static void on_activate(GtkStatusIcon*, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_item_activate(GtkMenuItem*, gpointer self);

  TrayConfig config_;
  std::weak_ptr<Backend> app_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace platform::gtk
