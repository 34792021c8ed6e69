#pragma once
// The tray icon: an XEmbed GtkStatusIcon with a popup menu.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/result.hpp"
#include "platform/tray.hpp"

namespace platform {
class Backend;
}

namespace platform::gtk {

class StatusIconTray {
 public:
  // Main thread. Without a tray host the icon simply stays unembedded;
  // on_embedded hears when a tray takes it in or lets it go.
  static Result<std::unique_ptr<StatusIconTray>> create(TrayConfig config, std::weak_ptr<Backend> app,
                                                        std::function<void(bool embedded)> on_embedded = {});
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
  static void on_embedded_changed(GObject*, GParamSpec*, gpointer self);

  TrayConfig config_;
  std::weak_ptr<Backend> app_;
  std::function<void(bool)> on_embedded_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace platform::gtk
