// The desktop's push-to-talk shortcut through the desktop portal's
// GlobalShortcuts interface:
// https://flatpak.github.io/xdg-desktop-portal/docs/doc-org.freedesktop.portal.GlobalShortcuts.html
//
// Every call goes through a Request object whose Response signal carries the
// answer; the signal is subscribed before the call, at the path the portal
// will use. All state lives on the main thread.
#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "main_thread.hpp"
#include "platform/desktop_shortcut.hpp"
#include "shortcut_trigger.hpp"

namespace platform::input {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// Desktops serve the portal's work from backends named below this; one that
// loses its owner takes our session with it, and the frontend does not say so.
constexpr const char* kBackendNamespace = "org.freedesktop.impl.portal.desktop";
// bind registers the shortcut under this id; trigger_in and on_shortcut_signal pass over any
// other.
constexpr const char* kShortcutId = "push-to-talk";
constexpr const char* kShortcutDescription = "Push-to-talk (hold to talk)";
// For a portal request this bounds only the method call, which returns the request's path. The
// time a user takes falls in the wait for the Response signal.
constexpr int kCallTimeoutMs = 30'000;
// How long the desktop may take to answer a binding (it may be asking the
// user) before we say that push-to-talk is without the shortcut.
constexpr guint kBindAnswerSeconds = 30;
// Given to an answer when the call itself failed (and was reported).
constexpr guint32 kCallFailed = 0xFFFFFFFF;

// Takes a null error too, so callers can hand over what GLib left without a check.
std::string error_text(const GError* error) { return error ? error->message : "unknown error"; }

// Keeps one portal session with one shortcut bound in it, and makes it anew as the portal comes
// and goes. The way forward is on_portal_appeared, on_version, open_session, session_created, bind
// and shortcuts_bound, each step started by the answer to the one before; drop_session is the way
// back. GLib's callbacks hold a raw pointer to this object and the subscriptions made in start are
// never removed, so it must live as long as the main loop runs.
class PortalShortcut {
 public:
  explicit PortalShortcut(DesktopShortcutHandlers handlers) : handlers_(std::move(handlers)) {}

  // With no vk the portal is still watched, but no session is opened until rebind brings one.
  void start(std::optional<std::uint32_t> vk) {
    vk_ = vk;
    g_autoptr(GError) error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      handlers_.failed("no session bus (" + error_text(error) + ")");
      return;
    }
    // Not narrowed to our session here: on_shortcut_signal compares the session handle and the
    // shortcut id itself.
    g_dbus_connection_signal_subscribe(bus_, kPortalName, kShortcutsInterface, "Activated", kPortalPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcut::on_shortcut_signal,
                                       this, nullptr);
    g_dbus_connection_signal_subscribe(bus_, kPortalName, kShortcutsInterface, "Deactivated", kPortalPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcut::on_shortcut_signal,
                                       this, nullptr);
    // The user changed the trigger in the desktop's settings.
    g_dbus_connection_signal_subscribe(bus_, kPortalName, kShortcutsInterface, "ShortcutsChanged", kPortalPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcut::on_shortcuts_changed,
                                       this, nullptr);
    // The desktop ended our session (any session path: ours changes).
    g_dbus_connection_signal_subscribe(bus_, kPortalName, kSessionInterface, "Closed", nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcut::on_session_closed, this, nullptr);
    // The namespace match covers the name itself and names below it, such as kBackendNamespace
    // followed by ".example", so one subscription serves whichever backend the desktop runs.
    g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                       "/org/freedesktop/DBus", kBackendNamespace,
                                       G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
                                       &PortalShortcut::on_backend_owner, this, nullptr);
    // Comes last, so the signals are subscribed before a session can exist. Auto-start asks the
    // bus to launch a portal that is not running yet; one of the two callbacks then reports how it
    // stands.
    g_bus_watch_name_on_connection(bus_, kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                   &PortalShortcut::on_portal_appeared, &PortalShortcut::on_portal_vanished,
                                   this, nullptr);
  }

  // A new binding gets a new session instead of a second BindShortcuts in the old one. While the
  // portal is not usable yet, only vk_ is stored and on_version opens the session later.
  void rebind(std::optional<std::uint32_t> vk) {
    vk_ = vk;
    if (!bus_) return;
    drop_session(false);
    if (vk_ && portal_usable_) open_session();
  }

 private:
  // What a callback needs to find its way back: the object, the generation the request belongs to
  // and the member that takes the answer. Each one is allocated for a single request or timer.
  struct Pending {
    PortalShortcut* self;
    unsigned generation;
    const char* method;
    void (PortalShortcut::*answer)(guint32 response, GVariant* results);
    guint subscription = 0;
  };

  // ---- the portal and its backend coming and going ----

  static void on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    self->portal_present_ = true;
    // Reading the property shows whether this portal has the GlobalShortcuts interface at all; the
    // version number itself is not used.
    g_dbus_connection_call(self->bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &PortalShortcut::on_version, self);
  }

  static void on_version(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      self->handlers_.failed("the desktop portal offers no global shortcuts (" + error_text(error) + ")");
      return;
    }
    // The portal may have gone while the reply was under way. Its next appearance asks again.
    if (!self->portal_present_) return;
    self->portal_usable_ = true;
    if (self->vk_) {
      // A binding the portal left unanswered before it went is made anew.
      if (self->bind_waiting_) self->drop_session(false);
      // Between CreateSession and its answer session_ is still empty; opening_ stops a second
      // session from being opened in that time.
      if (self->session_.empty() && !self->opening_) self->open_session();
    }
  }

  static void on_portal_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    // GLib also calls this at the start when the name has no owner. The first call therefore tells
    // a desktop without a portal, which is reported, from a portal that was there and went.
    if (!self->ever_present_checked_) {
      self->ever_present_checked_ = true;
      if (!self->portal_present_) {
        self->handlers_.failed("no desktop portal on the session bus");
        return;
      }
    }
    self->portal_present_ = false;
    self->portal_usable_ = false;
    // The session went with the portal, so no Close is sent, but a press still held is released.
    self->drop_session(true);
  }

  static void on_backend_owner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    const gchar *name, *old_owner, *new_owner;
    // An empty owner means none: old ":1.20" with an empty new one is a backend leaving, the
    // reverse is one arriving. A direct hand-over has both and passes through both checks below.
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    // Not every backend that goes is ours: ask whether our shortcut survived.
    if (*old_owner && !self->session_.empty()) self->probe();
    if (!*new_owner || !self->portal_usable_ || !self->vk_) return;
    // A backend that comes back answers a binding made anew; the one it left
    // unanswered never will be.
    if (self->bind_waiting_) self->drop_session(false);
    if (self->session_.empty() && !self->opening_) self->open_session();
  }

  // Asks the portal to list the shortcuts of the present session. If that session is dropped
  // before the answer comes, the generation no longer matches and the answer is ignored.
  void probe() {
    std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request(token, "ListShortcuts", g_variant_new("(oa{sv})", session_.c_str(), &options),
            &PortalShortcut::shortcuts_listed);
  }

  void shortcuts_listed(guint32 response, GVariant* results) {
    // A refusal, a failed call and a list without our shortcut count alike: the session is taken
    // for lost and replaced.
    if (response == 0 && bound_trigger(results)) return;
    drop_session(false);
    if (portal_usable_ && vk_) open_session();
  }

  // ---- session and binding ----

  void open_session() {
    // Example: rebind at generation 4 drops the session (5) and opens a new one (6). Its requests
    // carry 6, so a late answer to a request from 4 is dropped.
    ++generation_;
    opening_ = true;
    std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // A second token: the first names the request object, this one the session.
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
    request(token, "CreateSession", g_variant_new("(a{sv})", &options), &PortalShortcut::session_created);
  }

  void session_created(guint32 response, GVariant* results) {
    opening_ = false;
    if (response == kCallFailed) return;
    if (response != 0) {
      handlers_.failed("the desktop refused a shortcut session (response " + std::to_string(response) + ")");
      return;
    }
    const gchar* handle = nullptr;
    // The handle is accepted as a plain string or as an object path.
    if (!g_variant_lookup(results, "session_handle", "&s", &handle) &&
        !g_variant_lookup(results, "session_handle", "&o", &handle)) {
      handlers_.failed("the desktop's shortcut session came without a handle");
      return;
    }
    // The handle points into the results, which are released after this call, so it is copied.
    session_ = handle;
    bind();
  }

  void bind() {
    // Guards the dereference of vk_ below.
    if (!vk_) return;
    std::string token = next_token();
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(kShortcutDescription));
    // Without a name of its own, the desktop asks the user for a trigger.
    if (auto trigger = freedesktop::shortcut_trigger(*vk_)) {
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request(token, "BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options),
            &PortalShortcut::shortcuts_bound);
    // Setting this after the call is in time, because the answer arrives through the main loop and
    // not inside request().
    bind_waiting_ = true;
    // The timer is not cancelled when the answer comes; the generation and bind_waiting_ make a
    // late one do nothing. The source's destroy function frees this, so the callback must not.
    auto* waiting = new Pending{this, generation_, "BindShortcuts", nullptr};
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kBindAnswerSeconds, &PortalShortcut::on_bind_unanswered, waiting,
                               [](gpointer data) { delete static_cast<Pending*>(data); });
  }

  static gboolean on_bind_unanswered(gpointer data) {
    auto* waiting = static_cast<Pending*>(data);
    PortalShortcut* self = waiting->self;
    // This only reports. Session and request stay open, so a user who answers after 40 s still
    // gets the shortcut through shortcuts_bound.
    if (waiting->generation == self->generation_ && self->bind_waiting_ && !self->bind_unanswered_told_) {
      self->bind_unanswered_told_ = true;
      self->handlers_.failed("the desktop did not answer the push-to-talk shortcut's binding within " +
                             std::to_string(kBindAnswerSeconds) + " s");
    }
    return G_SOURCE_REMOVE;
  }

  void shortcuts_bound(guint32 response, GVariant* results) {
    // Cleared for every outcome, a refusal included, so that the timer stays quiet and a returning
    // backend does not take the binding for abandoned.
    bind_waiting_ = false;
    if (response == kCallFailed) return;
    if (response != 0) {
      handlers_.failed("the desktop refused the push-to-talk shortcut (response " + std::to_string(response) +
                       ")");
      return;
    }
    auto trigger = bound_trigger(results);
    if (!trigger) {
      handlers_.failed("the desktop bound no push-to-talk shortcut");
      return;
    }
    handlers_.bound(*trigger);
  }

  // The trigger description of our shortcut in a BindShortcuts or
  // ListShortcuts answer; none when it is not there.
  static std::optional<std::string> bound_trigger(GVariant* results) {
    // Null when the key is missing or holds another type, which makes an odd answer read as no
    // shortcut.
    g_autoptr(GVariant) shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (!shortcuts) return std::nullopt;
    return trigger_in(shortcuts);
  }

  // The same in a list of shortcuts (a(sa{sv})).
  static std::optional<std::string> trigger_in(GVariant* shortcuts) {
    std::optional<std::string> trigger;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    for (;;) {
      const gchar* id;
      // Declared inside the loop so that each entry's properties are released before the next; id
      // is borrowed from the list.
      g_autoptr(GVariant) properties = nullptr;
      if (!g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) break;
      if (std::string(id) == kShortcutId) {
        // A missing description leaves this default, so the shortcut still counts as bound;
        // nullopt is kept for its absence.
        const gchar* description = "";
        g_variant_lookup(properties, "trigger_description", "&s", &description);
        trigger = description;
      }
    }
    return trigger;
  }

  // Ends our session (`closed`: the desktop has ended it already). A press it
  // reported can no longer be released by it, so it is released here, also
  // when the session goes for a new binding: the press may have come after
  // the binding change released push-to-talk.
  void drop_session(bool closed) {
    // From here on, answers still under way for the old session no longer match and cannot change
    // the new state.
    ++generation_;
    opening_ = false;
    bind_waiting_ = false;
    if (!session_.empty()) {
      // The Close has no callback: nothing depends on its result, and session_ is cleared without
      // waiting for it.
      if (!closed)
        g_dbus_connection_call(bus_, kPortalName, session_.c_str(), kSessionInterface, "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
      session_.clear();
    }
    // pressed_ is reset before the handler runs, so one press is reported lost at most once.
    if (std::exchange(pressed_, false)) handlers_.lost();
  }

  static void on_session_closed(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                GVariant*, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    // The subscription takes any path, so other sessions are sorted out here. One that
    // drop_session gave up earlier no longer matches either.
    if (self->session_.empty() || self->session_ != path) return;
    self->drop_session(true);
    // Only the note is limited to once; a new session is opened after every such close.
    if (!self->session_closed_told_) {
      self->session_closed_told_ = true;
      self->handlers_.note("the desktop closed the push-to-talk shortcut's session; making a new one");
    }
    if (self->portal_usable_ && self->vk_) self->open_session();
  }

  static void on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    // g_variant_get needs a value of exactly the type its format names, so anything else is turned
    // away first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    const gchar* session = nullptr;
    g_autoptr(GVariant) shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
    std::optional<std::string> trigger;
    // A change in another session, or a list without our shortcut, leaves this unset and reports
    // nothing.
    if (!self->session_.empty() && self->session_ == session) trigger = trigger_in(shortcuts);
    if (trigger) self->handlers_.bound(*trigger);
  }

  static void on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                 GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcut*>(data);
    const gchar *session, *id;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    // The shortcut must be ours in both session and id; a signal from a session already dropped
    // would otherwise set a press that nothing releases.
    if (self->session_.empty() || self->session_ != session || std::string(id) != kShortcutId) return;
    bool pressed = std::string(signal) == "Activated";
    // Remembered so that drop_session can release a press whose Deactivated will not come.
    self->pressed_ = pressed;
    self->handlers_.changed(pressed);
  }

  // ---- requests ----

  std::string next_token() { return "nuvra" + std::to_string(++token_counter_); }

  // The path the portal derives from caller and token. For the unique name ":1.42" and the token
  // "nuvra7" it ends in "/request/1_42/nuvra7".
  std::string request_path(const std::string& token) const {
    std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
    for (char& c : sender) {
      if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  // The token must be the one placed in the parameters as handle_token, or the Response arrives at
  // a path nobody listens on. The parameters may be floating: the call takes them over.
  void request(const std::string& token, const char* method, GVariant* parameters,
               void (PortalShortcut::*answer)(guint32, GVariant*)) {
    auto* pending = new Pending{this, generation_, method, answer};
    // Subscribed before the call so that a quick Response is not missed. Without a match rule on
    // the bus, this relies on the portal addressing the signal to our connection.
    pending->subscription = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kRequestInterface, "Response", request_path(token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, &PortalShortcut::on_response, pending, nullptr);
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           &PortalShortcut::on_call_done, pending);
  }

  // The call itself failing means no Response will come.
  static void on_call_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // The call was accepted, so pending now belongs to on_response, which may have freed it
    // already; it is not touched here.
    if (reply) return;
    PortalShortcut* self = pending->self;
    g_dbus_connection_signal_unsubscribe(self->bus_, pending->subscription);
    bool current = pending->generation == self->generation_;
    // Copied out because pending is freed before the handlers run.
    std::string method = pending->method;
    auto answer = pending->answer;
    delete pending;
    if (!current) return;
    self->handlers_.failed("the desktop portal did not answer " + method + " (" + error_text(error) + ")");
    // The answer member expects a dictionary even on failure. Sinking the floating reference gives
    // this scope one of its own to release.
    g_autoptr(GVariant) empty = g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    (self->*answer)(kCallFailed, empty);
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    PortalShortcut* self = pending->self;
    // A request has one Response, so the subscription ends here, and for an outdated generation
    // too, before the check below.
    g_dbus_connection_signal_unsubscribe(self->bus_, pending->subscription);
    bool current = pending->generation == self->generation_;
    auto answer = pending->answer;
    delete pending;
    if (!current || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 response;
    g_autoptr(GVariant) results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    (self->*answer)(response, results);
  }

  DesktopShortcutHandlers handlers_;
  GDBusConnection* bus_ = nullptr;
  std::optional<std::uint32_t> vk_;
  bool portal_present_ = false;
  bool portal_usable_ = false;
  bool ever_present_checked_ = false;
  bool opening_ = false;
  std::string session_;
  bool pressed_ = false;
  // A BindShortcuts of the current session that has had no answer yet.
  bool bind_waiting_ = false;
  // Each of these is said once a run.
  bool bind_unanswered_told_ = false;
  bool session_closed_told_ = false;
  // Answers to requests made before the session last changed are dropped.
  unsigned generation_ = 0;
  // Counts up for the whole run and is not reset with a session, so no two requests share a path.
  unsigned token_counter_ = 0;
};

// Main thread only. Never destroyed: the main loop may deliver to it until exit.
PortalShortcut* g_shortcut = nullptr;
// The last vk asked for, kept outside the object so that a binding made before
// start_desktop_shortcut is not lost.
std::optional<std::uint32_t> g_vk;

}  // namespace

// True only in a Wayland session: the variable must be set and not empty.
bool desktop_shortcut_wanted() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland && *wayland;
}

// A second call does nothing, and its handlers are dropped.
void start_desktop_shortcut(DesktopShortcutHandlers handlers) {
  if (g_shortcut) return;
  g_shortcut = new PortalShortcut(std::move(handlers));
  g_shortcut->start(g_vk);
}

// The work is posted, so g_vk and the shortcut are touched on the main thread whichever thread
// calls. If this runs before the start, only g_vk is set and start picks it up.
void bind_desktop_shortcut(std::optional<std::uint32_t> vk) {
  freedesktop::post_to_main_thread([vk] {
    g_vk = vk;
    if (g_shortcut) g_shortcut->rebind(vk);
  });
}

}  // namespace platform::input
