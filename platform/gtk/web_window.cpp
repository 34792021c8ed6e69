#include "web_window.hpp"

#include "../common/window_errors.hpp"
#include "../freedesktop/main_thread.hpp"
#include "page_load_guard.hpp"
#include "../freedesktop/pixbuf_image.hpp"
#include "side_buttons.hpp"
#include "window_focus.hpp"

namespace platform::gtk {
namespace {

// Name of the WebKit script message handler the bridge posts to.
constexpr const char* kInvokeMessageHandler = "nuvraInvoke";
// How the bridge reaches that handler.
constexpr std::string_view kWebKitPoster =
    "(function () { var h = window.webkit && window.webkit.messageHandlers; h = h && h.nuvraInvoke;"
    " return h ? h.postMessage.bind(h) : null; })()";

WebWindow* self_of(gpointer data) { return static_cast<WebWindow*>(data); }

void add_document_start_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

struct PendingScript {
  std::shared_ptr<ScriptTracker> scripts;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  GError* error = nullptr;
  // The script's own outcome is not reported to anyone.
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
    g_object_unref(value);
  }
  g_clear_error(&error);
  pending->scripts->finished();
}

}  // namespace

WebWindow::WebWindow(WindowConfig config, Context context)
    : config_(std::move(config)), context_(std::move(context)) {}

Result<std::shared_ptr<WebWindow>> WebWindow::create(WindowConfig config, Context context) {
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
  if (config_.min_width > 0 || config_.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config_.min_width);
    geometry.min_height = static_cast<int>(config_.min_height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  const std::optional<Image>& icon = config_.icon ? config_.icon : context_.fallback_icon;
  if (icon) {
    if (GdkPixbuf* pixbuf = freedesktop::decode_image(*icon)) {
      gtk_window_set_icon(window, pixbuf);
      g_object_unref(pixbuf);
    }
  }

  content_ = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler(content_, kInvokeMessageHandler)) {
    g_object_unref(content_);
    content_ = nullptr;
    gtk_widget_destroy(window_);
    window_ = nullptr;
    return failure("cannot register the page command handler");
  }
  g_signal_connect(content_, "script-message-received::nuvraInvoke", G_CALLBACK(on_invoke_message), this);
  // The bridge comes first so the application's script can already use it.
  add_document_start_script(content_, invoke_bridge_script(kWebKitPoster));
  if (!config_.initialization_script.empty()) {
    add_document_start_script(content_, config_.initialization_script);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.web_context,
                                       "user-content-manager", content_, nullptr));
  g_object_unref(content_);  // the view holds it now
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  deliver_side_buttons_as_dom_buttons(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_web_process_message), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "show", G_CALLBACK(on_shown), this);
  g_signal_connect(window_, "hide", G_CALLBACK(on_hidden), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);

  load_retry_ = std::make_unique<LoadRetry>(window, view_, config_.load_failure_note);

  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, config_.url.c_str());
  return {};
}

Result<> WebWindow::post_operation(void (*operation)(WebWindow&)) {
  if (gone_.load()) return failure(window_closed_error(config_.label));
  freedesktop::post_to_main_thread([self = shared_from_this(), operation] {
    if (self->window_) operation(*self);
  });
  return {};
}

Result<> WebWindow::show() {
  auto posted = post_operation([](WebWindow& w) { gtk_widget_show(w.window_); });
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
  auto scripts = context_.scripts;
  scripts->started();
  freedesktop::post_to_main_thread([self = shared_from_this(), script = std::move(script), scripts] {
    if (!self->view_) {
      scripts->finished();
      return;
    }
    webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_script_done,
                                        new PendingScript{scripts});
  });
  return {};
}

Result<> WebWindow::navigate(std::string url) {
  if (gone_.load()) return failure(window_closed_error(config_.label));
  freedesktop::post_to_main_thread([self = shared_from_this(), url = std::move(url)] {
    if (self->view_) webkit_web_view_load_uri(self->view_, url.c_str());
  });
  return {};
}

void WebWindow::present() { present_window(GTK_WINDOW(window_)); }

void WebWindow::bring_forward() {
  if (!window_) return;
  gtk_widget_show(window_);
  visible_.store(true);
  gtk_window_deiconify(GTK_WINDOW(window_));
  present();
}

void WebWindow::destroy() {
  if (window_) gtk_widget_destroy(window_);
}

void WebWindow::emit(WindowEvent::Kind kind) {
  WindowEvent event{kind};
  if (auto host = context_.host.lock()) host->window_event(*this, event);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  WebWindow* self = self_of(data);
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  if (auto host = self->context_.host.lock()) host->window_event(*self, event);
  return event.close_prevented ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  WebWindow* self = self_of(data);
  if (self->gone_.exchange(true)) return;
  if (self->content_) g_signal_handlers_disconnect_by_data(self->content_, self);
  if (self->view_) g_signal_handlers_disconnect_by_data(self->view_, self);
  self->load_retry_.reset();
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
  WebWindow* self = self_of(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (self->decide_navigation(request_uri(action))) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = request_uri(action);
    webkit_policy_decision_ignore(decision);
    if (self->config_.on_new_window) self->config_.on_new_window(uri);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The last line: whatever got past the guard never becomes the page.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && uri &&
        self->config_.allows_navigation && !self->config_.allows_navigation(uri)) {
      webkit_policy_decision_ignore(decision);
      if (self->config_.on_navigation) (void)self->config_.on_navigation(uri);
      return TRUE;
    }
  }
  return FALSE;  // responses: WebKit's own handling
}

bool WebWindow::decide_navigation(const std::string& uri) {
  if (!config_.on_navigation) return true;
  // Without the guard every navigation counts as the page's own: frames of
  // other origins then stay empty, but nothing foreign becomes the page.
  if (!config_.allows_navigation || !page_load_guard_active(view_)) return config_.on_navigation(uri);
  if (config_.allows_navigation(uri)) return true;
  // A frame may load it; the page itself is stopped before its request
  // leaves, and only then is the application asked (on_web_process_message).
  refuse_page_load(view_, uri);
  return true;
}

gboolean WebWindow::on_web_process_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  WebWindow* self = self_of(data);
  std::string stopped;
  if (!take_page_load_guard_message(view, message, stopped)) return FALSE;
  if (!stopped.empty() && self->config_.on_navigation) {
    // The page stays where it was whatever the answer: it was refused.
    (void)self->config_.on_navigation(stopped);
  }
  return TRUE;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // Scripted pop-ups may skip the new-window policy; they never get a window either.
  WebWindow* self = self_of(data);
  if (self->config_.on_new_window) self->config_.on_new_window(request_uri(action));
  return nullptr;
}

void WebWindow::on_invoke_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  WebWindow* self = self_of(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::weak_ptr<WebWindow> weak = self->weak_from_this();
  auto invoke = page_call_from_message(text ? text : "", self->config_.label, [weak](std::string script) {
    // The answer takes the same road as any other script, in order, from any thread.
    if (auto window = weak.lock()) (void)window->eval(std::move(script));
  });
  g_free(text);
  if (!invoke) return;
  auto host = self->context_.host.lock();
  if (!host) return;  // the responder rejects on its way out
  host->page_call(std::move(*invoke));
}

}  // namespace platform::gtk
