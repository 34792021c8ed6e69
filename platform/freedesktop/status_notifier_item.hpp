#pragma once
// The tray icon as a StatusNotifierItem on the session bus, the kind of tray
// icon that KDE Plasma, GNOME (with its tray extension), Xfce, LXQt and most
// Wayland panels show. The menu is exported with libdbusmenu, which the
// hosts read and draw themselves.
// https://www.freedesktop.org/wiki/Specifications/StatusNotifierItem/
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/result.hpp"
#include "platform/tray.hpp"

typedef struct _DbusmenuServer DbusmenuServer;

namespace platform::freedesktop {

class StatusNotifierItem {
 public:
  struct Callbacks {
    // A host asked for a click: Activate is a left click, SecondaryActivate a
    // middle one, ContextMenu a right one; each arrives as its release.
    std::function<void(const TrayEvent&)> on_event;
    std::function<void(const std::string& item_id)> on_menu;
    // Whether a StatusNotifierWatcher is on the bus at all; first called
    // soon after create, then on every change.
    std::function<void(bool present)> on_watcher;
    // Whether a host shows the item: registered with a watcher that has a
    // host. Called on every change.
    std::function<void(bool shown)> on_shown;
  };

  // Main thread. Fails only without a session bus; the item is exported at
  // once and registers with a watcher whenever one appears.
  static Result<std::unique_ptr<StatusNotifierItem>> create(const TrayConfig& config, Callbacks callbacks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The item's bus name, "org.kde.StatusNotifierItem-<pid>-<n>".
  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierItem(const TrayConfig& config, Callbacks callbacks);
  Result<> export_item();
  void build_menu(const TrayConfig& config);
  void watcher_appeared();
  void watcher_vanished();
  void registered(bool ok);
  void host_state_changed(bool host_registered);
  void read_host_state();
  void set_shown(bool shown);
  GVariant* property(const char* name) const;

  static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                   const char* name, GError** error, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                const char* signal, GVariant* parameters, gpointer self);

  Callbacks callbacks_;
  std::string id_;
  bool item_is_menu_ = false;
  GVariant* icon_pixmaps_ = nullptr;  // a(iiay), owned
  std::string bus_name_;

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  guint object_id_ = 0;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  guint host_signal_id_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  bool registered_ = false;
  bool host_registered_ = false;
  bool shown_ = false;
  // Guards the async replies, which may arrive after this object is gone.
  std::shared_ptr<StatusNotifierItem*> alive_;
};

}  // namespace platform::freedesktop
