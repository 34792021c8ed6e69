/*
 * Builds a GTK window around one WebKit view and turns their signals into host events and calls to
 * the configured callbacks. Methods such as show, eval and navigate fail once gone_ is set;
 * otherwise they queue a main-thread task that checks again that the widget exists, so success
 * means queued, not done. A navigation is judged in on_decide_policy, but a refused one may be let
 * go there and stopped later in the web process, which answers through on_web_process_message.
 * on_destroy ends it all: it clears the widget pointers, which turns tasks still queued into
 * no-ops.
 */
#include "web_window.hpp"

#include <iostream>

#include "../common/window_errors.hpp"
#include "../freedesktop/main_thread.hpp"
#include "media_permission_request.hpp"
#include "page_load_guard.hpp"
#include "../freedesktop/pixbuf_image.hpp"
#include "side_buttons.hpp"
#include "webrtc_check.hpp"
#include "window_focus.hpp"

namespace platform::gtk {
namespace {

// How the bridge reaches the post function that the page load guard's
// extension puts into the top document alone (web_extension/frame_messages.hpp):
// taken away from the page's own scripts. WebKit's script message handlers
// are not used, since every frame can post to them.
constexpr std::string_view kWebKitPoster =
    "(function () { var p = window.__nuvraPost; try { delete window.__nuvraPost; } catch (e) {}"
    " return typeof p === 'function' ? p : null; })()";

// A web process that ends again this soon after the last one is given time
// before the page is loaded once more: a page that crashes it at once must
// not keep the machine busy.
constexpr guint kCrashAgainSeconds = 10;

WebWindow* self_of(gpointer data) { return static_cast<WebWindow*>(data); }

void add_document_start_script(WebKitUserContentManager* content, const std::string& source) {
  // Top frame only, so frames get neither the bridge nor the application's script; document start
  // puts both ahead of the page's own scripts.
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

// A missing request or address becomes an empty string, so callers need no null check.
std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Carries the ticket through WebKit's C callback, so it is held until the evaluation has ended.
struct PendingScript {
  ScriptTicket ticket;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the ticket whether the script succeeded or failed.
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  g_autoptr(GError) error = nullptr;
  // The script's own outcome is not reported to anyone.
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
}

}  // namespace

WebWindow::WebWindow(WindowConfig config, Context context)
    : config_(std::move(config)), context_(std::move(context)) {}

Result<std::shared_ptr<WebWindow>> WebWindow::create(WindowConfig config, Context context) {
  // build() calls shared_from_this, which needs a shared_ptr to own the object already; that is
  // why the work is not done in the constructor.
  std::shared_ptr<WebWindow> window(new WebWindow(std::move(config), std::move(context)));
  if (auto built = window->build(); !built) return std::unexpected(built.error());
  return window;
}

Result<> WebWindow::build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return failure("cannot create a window");
  // The widget keeps this object alive for as long as it exists, so signal
  // handlers may use it without further checks.
  g_object_set_data_full(G_OBJECT(window_), "nuvra-web-window",
                         new std::shared_ptr<WebWindow>(shared_from_this()),
                         [](gpointer p) { delete static_cast<std::shared_ptr<WebWindow>*>(p); });

  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config_.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config_.width), static_cast<int>(config_.height));
  // One positive limit is enough to set the hint. With 400 and 0 the width can't go below 400, and
  // the zero adds no limit to the height.
  if (config_.min_width > 0 || config_.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config_.min_width);
    geometry.min_height = static_cast<int>(config_.min_height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  // The window's own icon wins over the fallback. One that can't be decoded is skipped without
  // failing the build.
  const std::optional<Image>& icon = config_.icon ? config_.icon : context_.fallback_icon;
  if (icon) {
    g_autoptr(GdkPixbuf) pixbuf = freedesktop::decode_image(*icon);
    if (pixbuf) gtk_window_set_icon(window, pixbuf);
  }

  // The view takes its own reference; this one goes at the end of the build.
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  content_ = content;
  // The bridge comes first so the application's script can already use it.
  add_document_start_script(content_, invoke_bridge_script(kWebKitPoster));
  if (!config_.initialization_script.empty()) {
    add_document_start_script(content_, config_.initialization_script);
  }

  // Context and content manager can only be given at construction, hence g_object_new with both
  // properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.web_context,
                                       "user-content-manager", content_, nullptr));
  // The container takes over the view's floating reference, so view_ is a borrowed pointer that
  // on_destroy must clear.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  deliver_side_buttons_as_dom_buttons(view_);
  answer_permission_requests(
      view_, std::make_shared<MediaPermissions>(config_.url, [](std::function<void()> task) {
        freedesktop::post_to_main_thread(std::move(task));
      }));
  // All handlers are connected before the load at the end, so the first navigation already goes
  // through on_decide_policy.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_web_process_message), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_user_input), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_user_input), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "show", G_CALLBACK(on_shown), this);
  g_signal_connect(window_, "hide", G_CALLBACK(on_hidden), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);

  // Works on the raw window and view pointers, so on_destroy drops it before clearing them.
  load_retry_ = std::make_unique<LoadRetry>(window, view_, config_.load_failure_note);
  report_missing_webrtc_once(view_);

  // Only the view is shown here; the window itself stays hidden until show() or bring_forward().
  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, config_.url.c_str());
  return {};
}

// gone_ is atomic and gives an early answer on any thread, while window_ is read only inside the
// main-thread task. The second check is needed because the window may close between posting and
// running. A plain function pointer can't capture, so an operation gets all it needs from the
// WebWindow it is passed.
Result<> WebWindow::post_operation(void (*operation)(WebWindow&)) {
  if (gone_.load()) return failure(window_closed_error(config_.label));
  freedesktop::post_to_main_thread([self = shared_from_this(), operation] {
    if (self->window_) operation(*self);
  });
  return {};
}

Result<> WebWindow::show() {
  auto posted = post_operation([](WebWindow& w) { gtk_widget_show(w.window_); });
  // Set at posting time, so a read right after the call sees the new state; on_shown and on_hidden
  // set it again when the widget really changes.
  if (posted) visible_.store(true);
  return posted;
}

Result<> WebWindow::hide() {
  auto posted = post_operation([](WebWindow& w) { gtk_widget_hide(w.window_); });
  if (posted) visible_.store(false);
  return posted;
}

Result<> WebWindow::unminimize() {
  return post_operation([](WebWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

Result<> WebWindow::set_focus() {
  return post_operation([](WebWindow& w) { w.present(); });
}

Result<> WebWindow::eval(std::string script) {
  if (gone_.load()) return failure(window_closed_error(config_.label));
  // Counted from here, so the way out waits for scripts still on their way.
  auto ticket = std::make_shared<ScriptTicket>(context_.scripts->start());
  freedesktop::post_to_main_thread([self = shared_from_this(), script = std::move(script), ticket] {
    // If the window closed in the meantime the script is dropped, and the ticket goes with the
    // task.
    if (!self->view_) return;
    // The null world name means the page's own script world, so the script sees the page's
    // globals.
    webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_script_done,
                                        new PendingScript{std::move(*ticket)});
  });
  return {};
}

Result<> WebWindow::navigate(std::string url) {
  if (gone_.load()) return failure(window_closed_error(config_.label));
  freedesktop::post_to_main_thread([self = shared_from_this(), url = std::move(url)] {
    if (!self->view_) return;
    // The request's own no-store keeps WebKit's disk cache from storing the
    // answer, whatever the answer says.
    g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(url.c_str());
    // There are no headers when the address is not an HTTP one; such a request is loaded as it is.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
      soup_message_headers_replace(headers, "Cache-Control", "no-store");
    }
    webkit_web_view_load_request(self->view_, request);
  });
  return {};
}

void WebWindow::present() { present_window(GTK_WINDOW(window_)); }

// Touches the widgets directly instead of posting, so it must run on the main thread. A window
// that is hidden as well as minimized needs both steps before it can be presented.
void WebWindow::bring_forward() {
  if (!window_) return;
  gtk_widget_show(window_);
  visible_.store(true);
  gtk_window_deiconify(GTK_WINDOW(window_));
  present();
}

// GTK emits "destroy" from within this call, so on_destroy has cleared window_ by the time it
// returns and a second call does nothing.
void WebWindow::destroy() {
  if (window_) gtk_widget_destroy(window_);
}

void WebWindow::emit(WindowEvent::Kind kind) {
  WindowEvent event{kind};
  // The host is held weakly; once it is gone, events are dropped.
  if (auto host = context_.host.lock()) host->window_event(*this, event);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  WebWindow* self = self_of(data);
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  // The host gets the event by reference and may set close_prevented before the call returns. TRUE
  // then keeps the window open; FALSE lets GTK destroy it, which leads to on_destroy.
  if (auto host = self->context_.host.lock()) host->window_event(*self, event);
  return event.close_prevented ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  WebWindow* self = self_of(data);
  // GTK may emit "destroy" more than once for a widget; the exchange lets only the first one
  // through.
  if (self->gone_.exchange(true)) return;
  if (self->content_) g_signal_handlers_disconnect_by_data(self->content_, self);
  if (self->view_) g_signal_handlers_disconnect_by_data(self->view_, self);
  // The timer holds a raw pointer to this object and must not fire after it is gone.
  if (self->reload_source_ != 0) g_source_remove(self->reload_source_);
  self->reload_source_ = 0;
  self->load_retry_.reset();
  // Cleared before the host is told, so a host that calls back from the Destroyed event finds a
  // closed window: destroy() and bring_forward() return at once and show() reports the
  // closed-window error.
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->content_ = nullptr;
  self->visible_.store(false);
  self->emit(WindowEvent::Kind::Destroyed);
  if (auto host = self->context_.host.lock()) host->window_destroyed(self->config_.label);
}

void WebWindow::on_shown(GtkWidget*, gpointer data) { self_of(data)->visible_.store(true); }

void WebWindow::on_hidden(GtkWidget*, gpointer data) { self_of(data)->visible_.store(false); }

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  self_of(data)->emit(WindowEvent::Kind::Focused);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  self_of(data)->emit(WindowEvent::Kind::Unfocused);
  return FALSE;
}

// GTK sends one event for moves and size changes alike, so each is compared with the last values
// seen. Going from 800x600 at 10,10 to 800x600 at 30,10 emits Moved alone; dragging the left edge
// changes both and emits Resized, then Moved.
gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  WebWindow* self = self_of(data);
  if (event->width != self->last_width_ || event->height != self->last_height_) {
    self->last_width_ = event->width;
    self->last_height_ = event->height;
    self->emit(WindowEvent::Kind::Resized);
  }
  if (event->x != self->last_x_ || event->y != self->last_y_) {
    self->last_x_ = event->x;
    self->last_y_ = event->y;
    self->emit(WindowEvent::Kind::Moved);
  }
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
  // Returning TRUE tells WebKit the decision was made here, so each such path has called use or
  // ignore on it first.
  WebWindow* self = self_of(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (self->decide_navigation(request_uri(action), self->activation_of(action))) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    NavigationRequest request(request_uri(action), self->activation_of(action));
    // WebKit never opens a new window by itself; the application only hears of the wish and
    // decides what to do with it.
    webkit_policy_decision_ignore(decision);
    if (self->config_.on_new_window) self->config_.on_new_window(request);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The last line: whatever got past the guard never becomes the page.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // Frames and subresources are left alone: the test covers just the document that would replace
    // the page. Without allows_navigation there is nothing to test against and the response goes
    // through.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && uri &&
        self->config_.allows_navigation && !self->config_.allows_navigation(uri)) {
      webkit_policy_decision_ignore(decision);
      // The load is already ignored, so the callback's answer changes nothing here.
      if (self->config_.on_navigation) (void)self->config_.on_navigation(uri);
      return TRUE;
    }
  }
  return FALSE;  // responses: WebKit's own handling
}

// Zero means no user gesture. Otherwise the current input count names the action: at a count of 3,
// all navigations from that click or key press carry 3, so they can be recognized as belonging
// together.
std::uint64_t WebWindow::activation_of(WebKitNavigationAction* action) const {
  return webkit_navigation_action_is_user_gesture(action) ? user_inputs_ : 0;
}

gboolean WebWindow::on_user_input(GtkWidget*, GdkEvent*, gpointer data) {
  // This handler runs before the view's own handling of the event, so a navigation caused by the
  // input already carries the new number. FALSE lets the event go on to the page.
  ++self_of(data)->user_inputs_;
  return FALSE;
}

// True lets the load go on, which does not always mean the page may go there. With the guard
// active, a refused address still returns true: a frame can load it, while the page itself is
// stopped in the web process. Without on_navigation everything passes; without allows_navigation
// its answer alone decides.
bool WebWindow::decide_navigation(const std::string& uri, std::uint64_t activation) {
  if (!config_.on_navigation) return true;
  if (!config_.allows_navigation) return config_.on_navigation(NavigationRequest(uri, activation));
  if (config_.allows_navigation(uri)) {
    // The guard stops a page load that a frame of another origin started unless it knows of a user
    // action, so it is told before the decision is used. With activation 0 nothing is sent, and
    // such a load comes back as PageStopped.
    if (activation != 0 && page_load_guard_active(view_)) allow_page_load_after_user_action(view_, uri);
    return true;
  }
  if (!page_load_guard_active(view_)) {
    // The page cannot be told from its frames: a frame of another origin
    // stays empty, and no frame gets what only the page may have.
    NavigationRequest request(uri, activation);
    request.maybe_from_frame = true;
    return config_.on_navigation(request);
  }
  // A frame may load it; the page itself is stopped before its request
  // leaves, and only then is the application asked (on_web_process_message).
  if (refused_activations_.size() >= kMaxRefusedActivations) refused_activations_.clear();
  // Kept until the web process reports the stop, since that message carries no activation. A newer
  // attempt at the same address replaces the older number.
  refused_activations_[uri] = activation;
  refuse_page_load(view_, uri);
  return true;
}

gboolean WebWindow::on_web_process_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  WebWindow* self = self_of(data);
  // TRUE marks a message as handled; one that is not the guard's gets FALSE and stays open to
  // other handlers.
  GuardMessage taken = take_page_load_guard_message(view, message);
  switch (taken.kind) {
    case GuardMessage::Kind::NotOurs:
      return FALSE;
    case GuardMessage::Kind::Ready:
      return TRUE;
    case GuardMessage::Kind::Invoke:
      self->page_call(taken.text);
      return TRUE;
    case GuardMessage::Kind::PageStopped:
      break;
  }
  if (taken.text.empty() || !self->config_.on_navigation) return TRUE;
  NavigationRequest request(taken.text);
  request.from_other_origin = !taken.from_own_origin;
  // The number is used once and then erased, so a later stop at the same address can't borrow an
  // old user action. An address stopped only for coming from another origin may have no entry and
  // keeps the request's default.
  if (auto it = self->refused_activations_.find(taken.text); it != self->refused_activations_.end()) {
    request.user_activation = it->second;
    self->refused_activations_.erase(it);
  }
  // The page stays where it was whatever the answer: it was refused.
  (void)self->config_.on_navigation(request);
  return TRUE;
}

void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
  WebWindow* self = self_of(data);
  // The extension ended with its process, so what is recorded about it is dropped before a reload
  // starts a new one.
  forget_page_load_guard(view);
  // A process ended on request is not a crash, and a reload already waiting covers this one too.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->reload_source_ != 0) return;
  const gint64 now = g_get_monotonic_time();
  // The clock counts microseconds, and 0 in last_crash_ means no crash yet. Crashes at 100 s and
  // 104 s: the first reloads with no delay, the second is 4 s later and waits 10 s. One at 130 s
  // would again reload with no delay.
  const bool again_soon = self->last_crash_ != 0 && now - self->last_crash_ < gint64{kCrashAgainSeconds} * G_USEC_PER_SEC;
  self->last_crash_ = now;
  std::cerr << "web process ended (" << (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed")
            << "): the page is loaded again" << (again_soon ? " in a few seconds" : "") << "\n";
  // A new web process comes with the reload.
  self->reload_source_ = g_timeout_add_seconds(again_soon ? kCrashAgainSeconds : 0, reload_after_crash, self);
}

gboolean WebWindow::reload_after_crash(gpointer data) {
  WebWindow* self = self_of(data);
  // Returning G_SOURCE_REMOVE ends this timer, so its id is forgotten: on_destroy must not remove
  // it again, and a new crash must not take it for a reload still waiting.
  self->reload_source_ = 0;
  if (self->view_) webkit_web_view_reload(self->view_);
  return G_SOURCE_REMOVE;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // Scripted pop-ups may skip the new-window policy; they never get a window either.
  WebWindow* self = self_of(data);
  if (self->config_.on_new_window) {
    self->config_.on_new_window(NavigationRequest(request_uri(action), self->activation_of(action)));
  }
  // Null tells WebKit that no view was made, so the pop-up does not open.
  return nullptr;
}

void WebWindow::page_call(const std::string& text) {
  // Held weakly, so a command still waiting for its answer does not keep a closed window alive; an
  // answer that comes too late is dropped.
  std::weak_ptr<WebWindow> weak = weak_from_this();
  auto invoke = page_call_from_message(text, config_.label, [weak](std::string script) {
    // The answer takes the same road as any other script, in order, from any thread.
    if (auto window = weak.lock()) (void)window->eval(std::move(script));
  });
  if (!invoke) return;
  auto host = context_.host.lock();
  if (!host) return;  // the responder rejects on its way out
  host->page_call(std::move(*invoke));
}

}  // namespace platform::gtk
