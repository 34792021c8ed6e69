#pragma once
// A GtkWindow whose only child is a WebKitWebView.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../common/invoke_bridge.hpp"
#include "../common/script_tracker.hpp"
#include "load_retry.hpp"
#include "platform/window.hpp"
#include "../common/engine.hpp"
#include "../common/window_host.hpp"

namespace platform::gtk {

class WebWindow final : public NativeWindow, public std::enable_shared_from_this<WebWindow> {
 public:
  struct Context {
    WebKitWebContext* web_context = nullptr;
    std::weak_ptr<WindowHost> host;
    std::shared_ptr<ScriptTracker> scripts;
    std::optional<Image> fallback_icon;
  };

  // Main thread. The window starts hidden and loads its first page at once.
  static Result<std::shared_ptr<WebWindow>> create(WindowConfig config, Context context);

  std::string label() const override { return config_.label; }
  Result<> show() override;
  Result<> hide() override;
  Result<> unminimize() override;
  Result<> set_focus() override;
  Result<> eval(std::string script) override;
  Result<> navigate(std::string url) override;
  bool is_visible() const override { return visible_.load(); }

  const std::string& title() const { return config_.title; }
  bool alive() const { return !gone_.load(); }
  // Main thread: show, deiconify and present, as a second launch asks.
  void bring_forward();
  // Main thread: closes the window for good.
  void destroy() override;

 private:
  WebWindow(WindowConfig config, Context context);
  Result<> build();
  Result<> post_operation(void (*operation)(WebWindow&));
  void present();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_shown(GtkWidget*, gpointer self);
  static void on_hidden(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_web_process_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean reload_after_crash(gpointer self);
  static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer self);
  // The user action a navigation came from, as NavigationRequest counts them.
  std::uint64_t activation_of(WebKitNavigationAction* action) const;
  // True lets a navigation of the page or of one of its frames go ahead.
  bool decide_navigation(const std::string& uri, std::uint64_t activation);
  // One page-command message from the top document.
  void page_call(const std::string& text);

  void emit(WindowEvent::Kind kind);

  WindowConfig config_;
  Context context_;
  GtkWidget* window_ = nullptr;  // main thread; null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::unique_ptr<LoadRetry> load_retry_;  // lives while view_ does
  // Presses of keys and buttons on the page so far: each one a user action.
  std::uint64_t user_inputs_ = 0;
  // Refused addresses let go for the extension to stop, with the user action
  // each came from.
  static constexpr std::size_t kMaxRefusedActivations = 256;
  std::map<std::string, std::uint64_t> refused_activations_;
  guint reload_source_ = 0;
  gint64 last_crash_ = 0;
  std::atomic<bool> gone_{false};
  std::atomic<bool> visible_{false};
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
};

}  // namespace platform::gtk
