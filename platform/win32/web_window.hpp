#pragma once
#include <cstdint>
// A top-level Win32 window whose client area is a web view. The window
// exists at once; the web view arrives later (WebView2 starts
// asynchronously), and scripts and navigations asked for before then wait
// in order and run when it is there.
#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

#include "../common/page_load_retry.hpp"
#include "../common/script_tracker.hpp"
#include "platform/window.hpp"
#include "top_document_navigations.hpp"
#include "web_view_port.hpp"
#include "../common/engine.hpp"
#include "../common/window_host.hpp"

namespace platform::win32 {

class WebWindow final : public NativeWindow, public std::enable_shared_from_this<WebWindow> {
 public:
  struct Context {
    // Runs a task on the main thread; false when it can no longer.
    std::function<bool(std::function<void()>)> post_to_main;
    std::weak_ptr<WindowHost> events;
    std::shared_ptr<ScriptTracker> scripts;
    std::optional<Image> fallback_icon;
    WebViewStarter start_web_view;
  };

  // Main thread. The window starts hidden and its web view is started.
  static Result<std::shared_ptr<WebWindow>> create(WindowConfig config, Context context);
  ~WebWindow() override;

  // Main thread: runs the messages of this thread until the web view has
  // come up or failed; its failure is the error.
  Result<> wait_for_web_view();

  std::string label() const override { return config_.label; }
  Result<> show() override;
  Result<> hide() override;
  Result<> unminimize() override;
  Result<> set_focus() override;
  Result<> eval(std::string script) override;
  Result<> navigate(std::string url) override;
  bool is_visible() const override;

  HWND hwnd() const { return hwnd_; }
  bool web_view_ready() const { return port_ != nullptr; }
  // Main thread: destroys the window without asking anyone.
  void destroy() override;

 private:
  // The user action a request the engine calls user-initiated came from, as
  // NavigationRequest::user_activation counts it; 0 for none.
  std::uint64_t activation_of(bool user_initiated);
  // Main thread: the system's last input, its 32-bit time made 64-bit.
  DWORD last_input_time_ = 0;
  std::uint64_t input_time_wraps_ = 0;
  std::uint64_t last_activation_ = 0;
  friend class WebWindowProcedure;
  struct Pending {
    enum class Kind { Eval, Navigate };
    Kind kind;
    std::string text;
    ScriptTicket ticket;  // an evaluation's: counted until it is dropped or comes back
  };

  WebWindow(WindowConfig config, Context context);
  Result<> on_main(std::function<void(WebWindow&)> task);
  void web_view_started(Result<std::unique_ptr<WebViewPort>> port);
  void run(Pending pending);
  void run_eval(Pending pending);
  void fit_web_view();
  void set_icons(UINT dpi);
  void send_event(WindowEvent::Kind kind);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  WebViewEvents web_view_events();
  Result<> start_web_view();

  // web_view_recovery.cpp: failed loads and failed engine processes.
  static constexpr UINT_PTR kRetryTimer = 1;
  std::unique_ptr<PageLoadRetry> make_load_retry();
  bool navigation_starting(const StartingNavigation& navigation);
  // The top document said it navigates to `url`.
  void top_document_navigates(const std::string& url);
  void navigation_completed(bool success, const std::string& reason);
  void process_failed(WebViewEvents::Failure failure);
  bool from_service(const std::string& source) const;

  WindowConfig config_;
  Context context_;
  HWND hwnd_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  // Main thread.
  std::unique_ptr<WebViewPort> port_;
  std::optional<Error> web_view_error_;
  bool web_view_reported_ = false;
  std::deque<Pending> pending_;
  std::atomic<bool> gone_{false};
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
  std::unique_ptr<PageLoadRetry> retry_;
  std::string current_url_;  // the last top-level page asked for
  TopDocumentNavigations top_navigations_;
  bool failure_page_next_ = false;
};

}  // namespace platform::win32
