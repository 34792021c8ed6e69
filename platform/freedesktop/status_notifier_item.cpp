/*
 * Publishes a tray icon and its menu on the session bus and tracks whether a host displays it.
 * create() connects, prepares the pixmaps and menu, then exports the object and starts watching
 * for the watcher. When one appears, the item registers with it, and a successful reply leads to a
 * query for a host; the answers meet in host_state_changed() and set_shown(). Calls from hosts
 * come in through the static handlers, which turn them into callbacks. Async replies hold only a
 * weak reference to alive_, so they can outlast the item.
 */
#include "status_notifier_item.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>

#include "pixbuf_image.hpp"

namespace platform::freedesktop {
namespace {

// Serves both as the watcher's bus name and as the name of its interface.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemIdKey = "nuvra-menu-id";

// GDBus checks incoming calls against this description before the handlers run. A property added
// here needs a branch in property() returning the same type, unless an empty string will do.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Sizes hosts commonly draw at; each picks the one closest to its panel.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48, 64};

// With no children to infer it from, the element type has to be given.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Pixmaps are ARGB32 in network byte order, one per size.
GVariant* icon_pixmaps(GdkPixbuf* source) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // Guarantees four bytes per pixel, which the x * 4 below relies on; an image that already has
  // alpha keeps it.
  g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
  for (int size : kPixmapSizes) {
    g_autoptr(GdkPixbuf) scaled = gdk_pixbuf_scale_simple(rgba, size, size, GDK_INTERP_BILINEAR);
    // Scaling returns null when memory runs out; that size is then left out and the others are
    // still offered.
    if (!scaled) continue;
    const int stride = gdk_pixbuf_get_rowstride(scaled);
    const guchar* pixels = gdk_pixbuf_read_pixels(scaled);
    g_autoptr(GByteArray) argb = g_byte_array_sized_new(static_cast<guint>(size * size * 4));
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // Rows may be padded, so the row offset uses the stride and not size * 4.
        const guchar* p = pixels + y * stride + x * 4;
        // From RGBA to ARGB: opaque red, FF 00 00 FF, becomes FF FF 00 00.
        const guchar pixel[4] = {p[3], p[0], p[1], p[2]};
        g_byte_array_append(argb, pixel, 4);
      }
    }
    // The bytes are copied here, so argb can be freed at the end of each round.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb->data, argb->len, 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", size, size, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// Hosts read labels with mnemonics; ours are shown as written.
std::string without_mnemonics(const std::string& label) {
  // A single underscore would mark the next letter as the mnemonic, so "save_as" is sent as
  // "save__as".
  std::string escaped;
  for (char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

// Parsed on first use and kept for the life of the process, so every item shares one description.
GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

using Alive = std::weak_ptr<StatusNotifierItem*>;

}  // namespace

StatusNotifierItem::StatusNotifierItem(const TrayConfig& config, Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      id_(config.id),
      item_is_menu_(config.menu_on_left_click),
      alive_(std::make_shared<StatusNotifierItem*>(this)) {}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(const TrayConfig& config,
                                                                       Callbacks callbacks) {
  // An early return below destroys a half-built item; the destructor therefore checks each handle
  // before releasing it.
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(config, std::move(callbacks)));
  g_autoptr(GError) error = nullptr;
  item->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!item->bus_) {
    return failure(std::string("no session bus for the tray: ") + (error ? error->message : "unknown error"));
  }
  g_autoptr(GdkPixbuf) pixbuf = config.icon ? decode_image(*config.icon) : nullptr;
  // Sinking the floating reference makes the item its owner. A missing or undecodable icon gives
  // an empty list and does not fail creation. This must precede export_item(), since property()
  // takes a reference without checking for null.
  item->icon_pixmaps_ = g_variant_ref_sink(pixbuf ? icon_pixmaps(pixbuf) : empty_pixmaps());
  item->build_menu(config);
  if (auto exported = item->export_item(); !exported) return std::unexpected(exported.error());
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  // Goes first, so that a reply still on its way finds its weak pointer expired.
  alive_.reset();
  if (cancellable_) {
    // Cancelling does not drop the pending replies: each still runs later with an error and frees
    // its own Alive.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  // The watch, subscription, name and object all carry this item's state on the bus, so they are
  // withdrawn before bus_ is released. An id of 0 means that step was never reached.
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (host_signal_id_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_id_);
  if (owner_id_) g_bus_unown_name(owner_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  if (menu_server_) g_object_unref(menu_server_);
  if (icon_pixmaps_) g_variant_unref(icon_pixmaps_);
  if (bus_) g_object_unref(bus_);
}

void StatusNotifierItem::build_menu(const TrayConfig& config) {
  menu_server_ = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const MenuEntry& entry : config.menu) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (entry.kind == MenuEntry::Kind::Separator) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, without_mnemonics(entry.label).c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
      // The entry's id is copied onto the menu item, because the config is not kept; g_free
      // releases the copy together with the item.
      g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
      // The unary plus turns the captureless lambda into a plain function pointer, which
      // G_CALLBACK can cast; this travels as the data argument instead of a capture.
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* chosen, guint, gpointer data) {
                         auto* self = static_cast<StatusNotifierItem*>(data);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), kItemIdKey));
                         if (self->callbacks_.on_menu) self->callbacks_.on_menu(id ? id : "");
                       }),
                       this);
    }
    dbusmenu_menuitem_child_append(root, item);
    // The parent holds its own reference, so the one from creation is given up; the same goes for
    // root and the server below.
    g_object_unref(item);
  }
  dbusmenu_server_set_root(menu_server_, root);
  g_object_unref(root);
}

Result<> StatusNotifierItem::export_item() {
  // The null entry is the property setter, not needed as every property in kItemXml is read-only.
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  // The object is registered before the name is requested, so whoever finds the name also finds
  // the item behind it.
  object_id_ = g_dbus_connection_register_object(bus_, kItemPath, item_interface(), &vtable, this, nullptr, &error);
  if (!object_id_) return failure(std::string("cannot export the tray item: ") + error->message);
  static std::atomic<int> serial{0};
  // The counter keeps names distinct within one process: the third item exported by process 4242
  // is "org.kde.StatusNotifierItem-4242-3".
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  owner_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                           nullptr, nullptr);
  cancellable_ = g_cancellable_new();
  // A watcher may come later (a panel restarting) or go away again.
  watch_id_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                             on_watcher_vanished, this, nullptr);
  // Sender and member are left open, so matching goes by interface and path; on_watcher_signal()
  // picks out the signals it needs.
  host_signal_id_ = g_dbus_connection_signal_subscribe(bus_, nullptr, kWatcherName, nullptr, kWatcherPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal, this, nullptr);
  return {};
}

void StatusNotifierItem::watcher_appeared() {
  // Reported before registering, so the owner can remove its fallback icon before a host draws
  // this one. Registration is repeated for each watcher that appears, since a new one does not
  // know the item.
  if (callbacks_.on_watcher) callbacks_.on_watcher(true);
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap-allocated weak pointer, so it is freed on success, failure and
        // cancellation alike.
        std::unique_ptr<Alive> alive(static_cast<Alive*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (auto self = alive->lock()) (*self)->registered(reply != nullptr);
      },
      new Alive(alive_));
}

void StatusNotifierItem::watcher_vanished() {
  // Both flags belong to the watcher that left. Clearing them makes the item wait for a new
  // registration, and the loss of display is reported before on_watcher(false) asks for a
  // fallback.
  registered_ = false;
  host_registered_ = false;
  set_shown(false);
  if (callbacks_.on_watcher) callbacks_.on_watcher(false);
}

void StatusNotifierItem::registered(bool ok) {
  // Being registered is not yet being shown: a watcher can run without a host, so that is asked
  // next.
  registered_ = ok;
  if (ok) read_host_state();
  else set_shown(false);
}

void StatusNotifierItem::read_host_state() {
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Alive> alive(static_cast<Alive*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A failed call or a value that is not a boolean counts as no host.
        bool host = false;
        if (reply) {
          g_autoptr(GVariant) value = nullptr;
          g_variant_get(reply, "(v)", &value);
          host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        }
        if (auto self = alive->lock()) (*self)->host_state_changed(host);
      },
      new Alive(alive_));
}

void StatusNotifierItem::host_state_changed(bool host_registered) {
  host_registered_ = host_registered;
  // Both conditions are needed, whatever order they arrive in. If a host signal comes before the
  // registration reply, registered_ is still false and nothing is shown; the reply then triggers a
  // fresh query, which shows the item.
  set_shown(registered_ && host_registered_);
}

void StatusNotifierItem::set_shown(bool shown) {
  // Only changes are passed on. As shown_ starts out false, an initial "not shown" is not
  // reported.
  if (shown == shown_) return;
  shown_ = shown;
  if (callbacks_.on_shown) callbacks_.on_shown(shown);
}

GVariant* StatusNotifierItem::property(const char* name) const {
  const std::string_view n(name);
  if (n == "Category") return g_variant_new_string("Communications");
  if (n == "Id") return g_variant_new_string(id_.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // GDBus consumes the returned value: a floating one is sunk, any other loses a reference. The
  // stored pixmaps therefore need an extra reference here, while the newly made values do not.
  if (n == "IconPixmap") return g_variant_ref(icon_pixmaps_);
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return empty_pixmaps();
  if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");
  // True asks the host to open the menu on the primary click instead of calling Activate.
  if (n == "ItemIsMenu") return g_variant_new_boolean(item_is_menu_);
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  // Title, the icon names and the movie: none.
  return g_variant_new_string("");
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                        GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string_view m(method);
  // The reply is empty, as none of the methods has an output argument, and it goes out before the
  // application's handler runs, so the host does not wait for it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  std::optional<TrayEvent::Button> button;
  if (m == "Activate") button = TrayEvent::Button::Left;
  if (m == "SecondaryActivate") button = TrayEvent::Button::Middle;
  if (m == "ContextMenu") button = TrayEvent::Button::Right;
  // Scroll leaves button empty, so it is acknowledged without raising an event.
  if (button && self->callbacks_.on_event) {
    self->callbacks_.on_event(TrayEvent{TrayEvent::Kind::Click, *button, TrayEvent::ButtonState::Up});
  }
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* name, GError**, gpointer data) {
  return static_cast<StatusNotifierItem*>(data)->property(name);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
  // The pointer is the raw item; the destructor removes the watch, which ends these calls.
  static_cast<StatusNotifierItem*>(data)->watcher_appeared();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  static_cast<StatusNotifierItem*>(data)->watcher_vanished();
}

void StatusNotifierItem::on_watcher_signal(GDBusConnection*, const char*, const char*, const char*,
                                           const char* signal, GVariant*, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string_view s(signal);
  if (s == "StatusNotifierHostRegistered") self->host_state_changed(true);
  // Another host may remain: with two hosts and one leaving, the item is still shown. The watcher
  // is asked instead of assuming false.
  if (s == "StatusNotifierHostUnregistered") self->read_host_state();
}

}  // namespace platform::freedesktop
