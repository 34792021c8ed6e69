// GtkStatusIcon is deprecated in GTK 3 but is the one XEmbed tray icon it has.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "status_icon_tray.hpp"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <string>

#include "../freedesktop/pixbuf_image.hpp"

namespace platform::gtk {
namespace {

StatusIconTray* self_of(gpointer data) { return static_cast<StatusIconTray*>(data); }

// Other buttons, such as 8 and 9 or a scroll, give nullopt, on which both button handlers return
// without reporting anything.
std::optional<TrayEvent::Button> tray_button(guint button) {
  switch (button) {
    case 1: return TrayEvent::Button::Left;
    case 2: return TrayEvent::Button::Middle;
    case 3: return TrayEvent::Button::Right;
    default: return std::nullopt;
  }
}

// build_menu stores each entry's id on its menu item under this key, and on_item_activate reads it
// back from there.
constexpr const char* kItemIdKey = "nuvra-menu-id";

// The icon's XEmbed window gets the id as its WM_CLASS, by which trays and
// tests tell it apart. Not with gtk_status_icon_set_name: on an icon already
// shown (GTK shows it on creation) that unrealizes and shows the window
// again, and GDK then thaws the window's updates once more than it froze
// them, a Gdk-CRITICAL at every start on an XEmbed tray.
void name_icon_window(GtkStatusIcon* icon, const std::string& id) {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return;
  const ::Window window = gtk_status_icon_get_x11_window_id(icon);
  if (window == 0) return;
  // XClassHint wants writable char pointers, hence the copy; it outlives the call below, which
  // hands the text to Xlib. One string serves as both instance and class name.
  std::string name = id;
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(gdk_x11_display_get_xdisplay(display), window, &hint);
}

}  // namespace

StatusIconTray::StatusIconTray(const TrayConfig& config, Callbacks callbacks)
    : config_(config), callbacks_(std::move(callbacks)) {}

Result<std::unique_ptr<StatusIconTray>> StatusIconTray::create(const TrayConfig& config, Callbacks callbacks) {
  // The tray is owned from the start, so the failure return below runs the destructor, which copes
  // with a null icon_ and menu_. The raw pointer given to the signals stays valid, because moving
  // the unique_ptr out does not move the object.
  std::unique_ptr<StatusIconTray> tray(new StatusIconTray(config, std::move(callbacks)));
  // A missing or undecodable image is not an error: the icon is then created empty.
  g_autoptr(GdkPixbuf) pixbuf = tray->config_.icon ? freedesktop::decode_image(*tray->config_.icon) : nullptr;
  tray->icon_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new();
  if (!tray->icon_) return failure("cannot create the tray icon");
  if (!tray->config_.id.empty()) name_icon_window(tray->icon_, tray->config_.id);
  tray->build_menu();

  g_signal_connect(tray->icon_, "button-press-event", G_CALLBACK(on_button_press), tray.get());
  g_signal_connect(tray->icon_, "button-release-event", G_CALLBACK(on_button_release), tray.get());
  g_signal_connect(tray->icon_, "activate", G_CALLBACK(on_activate), tray.get());
  g_signal_connect(tray->icon_, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
  g_signal_connect(tray->icon_, "notify::embedded", G_CALLBACK(on_embedded_changed), tray.get());
  gtk_status_icon_set_visible(tray->icon_, TRUE);
  return tray;
}

StatusIconTray::~StatusIconTray() {
  if (icon_) {
    // Handlers hold a raw pointer to this object, so they go first; hiding the icon could
    // otherwise call back into an object being destroyed.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void StatusIconTray::build_menu() {
  menu_ = gtk_menu_new();
  // A new menu has a floating reference. Sinking it makes the reference ours, and the destructor
  // gives it back after destroying the widget.
  g_object_ref_sink(menu_);
  for (const MenuEntry& entry : config_.menu) {
    GtkWidget* item;
    // A separator gets neither an id nor a handler, so it can't reach on_menu.
    if (entry.kind == MenuEntry::Kind::Separator) {
      item = gtk_separator_menu_item_new();
    } else {
      // Labels are shown as written: no mnemonics, no accelerators.
      item = gtk_menu_item_new_with_label(entry.label.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      // The item owns its own copy of the id and frees it when it goes away.
      g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
}

void StatusIconTray::pop_up_menu(guint button, guint32 time) {
  // The menu widget exists even without entries, so this test keeps an empty popup from appearing.
  if (config_.menu.empty()) return;
  gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, button, time);
}

void StatusIconTray::report(const TrayEvent& event) {
  if (callbacks_.on_event) callbacks_.on_event(event);
}

// GDK sends an ordinary press before each double or triple press event. A double click is
// therefore reported as Click down, Click up, Click down, DoubleClick down, Click up. The extra
// triple event is dropped, while the third ordinary press still counts as a Click.
gboolean StatusIconTray::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto button = tray_button(event->button);
  if (!button) return FALSE;
  if (event->type == GDK_3BUTTON_PRESS) return FALSE;
  TrayEvent tray_event;
  tray_event.kind = event->type == GDK_2BUTTON_PRESS ? TrayEvent::Kind::DoubleClick : TrayEvent::Kind::Click;
  tray_event.button = *button;
  tray_event.state = TrayEvent::ButtonState::Down;
  self_of(data)->report(tray_event);
  return FALSE;  // GtkStatusIcon still turns presses into activate / popup-menu
}

gboolean StatusIconTray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto button = tray_button(event->button);
  if (!button) return FALSE;
  self_of(data)->report(TrayEvent{TrayEvent::Kind::Click, *button, TrayEvent::ButtonState::Up});
  return FALSE;
}

void StatusIconTray::on_activate(GtkStatusIcon*, gpointer data) {
  // The press itself was already reported by on_button_press; this only adds the menu, as if
  // opened with button 1.
  StatusIconTray* self = self_of(data);
  if (self->config_.menu_on_left_click) self->pop_up_menu(1, gtk_get_current_event_time());
}

void StatusIconTray::on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer data) {
  self_of(data)->pop_up_menu(button, time);
}

// The notification carries no value, so the current state is read from the icon.
void StatusIconTray::on_embedded_changed(GObject*, GParamSpec*, gpointer data) {
  StatusIconTray* self = self_of(data);
  if (self->callbacks_.on_embedded) self->callbacks_.on_embedded(gtk_status_icon_is_embedded(self->icon_));
}

void StatusIconTray::on_item_activate(GtkMenuItem* item, gpointer data) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  StatusIconTray* self = self_of(data);
  if (self->callbacks_.on_menu) self->callbacks_.on_menu(id ? id : "");
}

}  // namespace platform::gtk
