#pragma once
// The tray icon for trays without a StatusNotifierWatcher: an XEmbed
// GtkStatusIcon with a popup menu.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "../freedesktop/desktop_tray.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"

namespace platform::gtk {

class StatusIconTray final : public freedesktop::FallbackTrayIcon {
 public:
  // Main thread. Without a tray host the icon simply stays unembedded;
  // on_embedded hears when a tray takes it in or lets it go.
  static Result<std::unique_ptr<StatusIconTray>> create(const TrayConfig& config, Callbacks callbacks);
  ~StatusIconTray() override;
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

 private:
  StatusIconTray(const TrayConfig& config, Callbacks callbacks);
  void build_menu();
  void pop_up_menu(guint button, guint32 time);
  void report(const TrayEvent& event);

  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton*, gpointer self);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton*, gpointer self);
  static void on_activate(GtkStatusIcon*, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_item_activate(GtkMenuItem*, gpointer self);
  static void on_embedded_changed(GObject*, GParamSpec*, gpointer self);

  TrayConfig config_;
  Callbacks callbacks_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace platform::gtk
