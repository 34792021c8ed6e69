/*
 * Runs one top-level window with a web view inside: it creates the window, answers its messages
 * and carries commands and events between program and page. Commands such as show, eval and
 * navigate are posted to the main thread by on_main; scripts and addresses then reach run, which
 * passes them to port_ or queues them in pending_ until the web view has reported. Callbacks and
 * posted tasks hold weak pointers, so they do not keep the window alive. WM_DESTROY drops port_
 * and sets gone_, after which posted tasks do nothing.
 */
#include "web_window.hpp"

#include <cmath>
#include <iostream>

#include "../common/invoke_bridge.hpp"
#include "../common/window_errors.hpp"
#include "document_script.hpp"
#include "icon_from_image.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "web_window_class.hpp"
#include "window_dpi.hpp"

namespace platform::win32 {
namespace {

}  // namespace

// Links the window handle to its WebWindow. The pointer comes in with WM_NCCREATE, is kept in the
// window's user data and leads each later message to handle().
class WebWindowProcedure {
 public:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      auto* creating = static_cast<WebWindow*>(create->lpCreateParams);
      // Set here because Windows sends further messages before CreateWindowExW returns, and
      // handle() already needs the handle for them.
      creating->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
    }
    auto* self = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // No object yet, as for the WM_GETMINMAXINFO that precedes WM_NCCREATE, or no longer one,
    // after the destructor has cleared the pointer.
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    // The last message a window gets. `self` was read above, so this message is still handled.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return self->handle(message, wparam, lparam);
  }
};

WebWindow::WebWindow(WindowConfig config, Context context)
    : config_(std::move(config)), context_(std::move(context)) {}

// Returns the window hidden, with its web view possibly still starting; show() and
// wait_for_web_view() are separate steps. It must run on the thread that pumps messages, as a
// window belongs to the thread that made it.
Result<std::shared_ptr<WebWindow>> WebWindow::create(WindowConfig config, Context context) {
  // Registered once per process. A failed registration is remembered as 0, and each later call
  // fails too.
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = WebWindowProcedure::procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour given in place of a brush needs the added 1, so that colour 0 is not taken
    // for "no brush".
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = kWebWindowClass;
    return RegisterClassExW(&cls);
  }();
  if (!atom) return failure("cannot register the window class: " + last_error_text());

  // The shared_ptr has to exist before start_web_view, whose weak_from_this would otherwise give
  // an empty pointer.
  std::shared_ptr<WebWindow> self(new WebWindow(std::move(config), std::move(context)));
  // The configured size is the client area; the frame comes on top.
  const DWORD style = WS_OVERLAPPEDWINDOW;
  // The rectangle may start at negative coordinates, hence the differences below: {-8, -31, 808,
  // 608} around a client area of 800 by 600 makes a window of 816 by 639.
  RECT frame = frame_for_client(self->config_.width, self->config_.height, style, GetDpiForSystem());
  HWND created = CreateWindowExW(0, kWebWindowClass, to_wide(self->config_.title).c_str(), style, CW_USEDEFAULT,
                                CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), self.get());
  if (!created) return failure("cannot create the window: " + last_error_text());
  // Placed on a monitor of another scale than the system's: its size there.
  const UINT dpi = window_dpi(self->hwnd_);
  if (dpi != GetDpiForSystem()) {
    frame = frame_for_client(self->config_.width, self->config_.height, style, dpi);
    SetWindowPos(self->hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  self->set_icons(dpi);

  // Made before the web view starts, because the engine's events use retry_ without checking it.
  self->retry_ = self->make_load_retry();
  if (auto started = self->start_web_view(); !started) {
    // Goes through WM_DESTROY, so listeners hear that the window ended; the destructor alone would
    // tell them nothing.
    self->destroy();
    return std::unexpected(started.error());
  }
  // The first page loads as soon as the web view is there.
  self->run(Pending{Pending::Kind::Navigate, self->config_.url});
  return self;
}

// Called at creation and again for each new scale. The sizes follow `dpi`: a big icon of 32 pixels
// at 96 dpi is 48 at 144. When no icon can be made, the one in use stays.
void WebWindow::set_icons(UINT dpi) {
  const auto& image = config_.icon ? config_.icon : context_.fallback_icon;
  HICON big = icon_from_image(image, GetSystemMetricsForDpi(SM_CXICON, dpi)).release();
  HICON little = icon_from_image(image, GetSystemMetricsForDpi(SM_CXSMICON, dpi)).release();
  if (big) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (little) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
  // The window holds the new ones now.
  if (big && big_icon_) DestroyIcon(big_icon_);
  // The old icon is destroyed only after WM_SETICON has replaced it, as the window would otherwise
  // still refer to a dead handle.
  if (little && small_icon_) DestroyIcon(small_icon_);
  if (big) big_icon_ = big;
  if (little) small_icon_ = little;
}

WebWindow::~WebWindow() {
  // Quietly: nobody is told about a window whose owner let go of it.
  if (hwnd_ && !gone_) {
    // With the pointer cleared, the messages DestroyWindow sends go to DefWindowProcW and not into
    // an object that is being destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // Windows does not free icons set through WM_SETICON, so they are released here, after the
  // window that showed them.
  if (big_icon_) DestroyIcon(big_icon_);
  if (small_icon_) DestroyIcon(small_icon_);
}

// Used for the first start and again after the browser process is lost. Success means only that
// the start is under way; web_view_started gets the outcome, perhaps before this returns.
Result<> WebWindow::start_web_view() {
  std::weak_ptr<WebWindow> weak = weak_from_this();
  return context_.start_web_view(hwnd_, document_script(config_.initialization_script), web_view_events(),
                                 [weak](Result<std::unique_ptr<WebViewPort>> port) {
                                   if (auto host = weak.lock()) host->web_view_started(std::move(port));
                                 });
}

// The window owns the port, and the engine's handlers own these functions. Strong pointers here
// would close that circle and keep the window alive for good.
WebViewEvents WebWindow::web_view_events() {
  std::weak_ptr<WebWindow> weak = weak_from_this();
  WebViewEvents events;
  events.navigation_starting = [weak](const StartingNavigation& navigation) {
    auto self = weak.lock();
    // With the window gone there is no one left to ask, and the navigation is let through.
    return !self || self->navigation_starting(navigation);
  };
  events.navigation_completed = [weak](bool success, const std::string& reason) {
    if (auto self = weak.lock()) self->navigation_completed(success, reason);
  };
  events.process_failed = [weak](WebViewEvents::Failure failure) {
    if (auto self = weak.lock()) self->process_failed(failure);
  };
  events.reload_key = [weak] {
    // Goes through retry_ and not port_->reload(), which would load the failure page again when
    // that is what is showing.
    if (auto self = weak.lock()) self->retry_->reload();
  };
  events.new_window_requested = [weak](const std::string& url, bool user_initiated) {
    auto self = weak.lock();
    if (!self || !self->config_.on_new_window) return;
    self->config_.on_new_window(NavigationRequest(url, self->activation_of(user_initiated)));
  };
  events.message_received = [weak](const std::string& text, const std::string& source) {
    auto self = weak.lock();
    // Checked before the text is looked at, so notices and page calls from other documents are
    // dropped alike.
    if (!self || !self->from_service(source)) return;
    // Two kinds of text share this channel. A navigation notice is the prefix followed directly by
    // the address; anything else is tried as a page call.
    if (text.starts_with(kNavigationNotice)) {
      self->top_document_navigates(text.substr(kNavigationNotice.size()));
      return;
    }
    // The answer may be ready long after this handler has returned, so the reply function looks
    // the window up again and does nothing if it is gone.
    auto invoke = page_call_from_message(text, self->config_.label, [weak](std::string script) {
      // Answers take the same road as any other script, in order, from any thread.
      if (auto window = weak.lock()) (void)window->eval(std::move(script));
    });
    if (!invoke) return;
    if (auto events = self->context_.events.lock()) events->page_call(std::move(*invoke));
  };
  events.media_permissions = std::make_shared<MediaPermissions>(
      config_.url, [post = context_.post_to_main](std::function<void()> task) { post(std::move(task)); });
  return events;
}

// Pumps messages itself, since the web view's callbacks arrive through this thread's queue; a
// plain wait would block the very report it waits for. Call it on the main thread.
Result<> WebWindow::wait_for_web_view() {
  MSG message;
  while (!web_view_reported_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW has three outcomes: -1 for an error, 0 for WM_QUIT and anything else for a
    // message to dispatch.
    if (got == -1) return failure("waiting for the web view failed: " + last_error_text());
    if (got == 0) {
      // Hand the quit on to the loop that owns it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return failure("the application ended before the web view was ready");
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (web_view_error_) return std::unexpected(*web_view_error_);
  return {};
}

// Takes the first report of a start and ignores further ones until process_failed resets the flag
// for a new start.
void WebWindow::web_view_started(Result<std::unique_ptr<WebViewPort>> port) {
  if (web_view_reported_) return;
  web_view_reported_ = true;
  if (!port) {
    web_view_error_ = port.error();
    // Nothing will ever run what waited; its tickets go with it.
    pending_.clear();
    return;
  }
  port_ = std::move(*port);
  // Sized before the queue runs, so the first page is laid out for the real client area.
  fit_web_view();
  // Moved to a local first, so that nothing run() sets off can change the queue while it is
  // walked. The order of arrival is kept.
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& pending : waiting) run(std::move(pending));
}

// Main thread only. With a port the work is done now; before the report it waits in pending_;
// after a failed start it is dropped, together with its ticket.
void WebWindow::run(Pending pending) {
  if (!port_) {
    if (!web_view_reported_) pending_.push_back(std::move(pending));
    return;
  }
  if (pending.kind == Pending::Kind::Eval) {
    run_eval(std::move(pending));
    return;
  }
  // The program's own navigations count as the page's.
  top_navigations_.announced(pending.text);
  // The notice had to be stored before this call, so that is_own finds it when the engine's
  // starting event comes.
  if (auto done = port_->navigate(pending.text); !done) {
    std::cerr << "webview navigation failed: " << done.error().message << '\n';
  }
}

void WebWindow::run_eval(Pending pending) {
  // A std::function must be able to copy what it holds; through the shared_ptr all copies refer to
  // one ticket. If the script cannot be started, the ticket goes with the last pointer.
  auto ticket = std::make_shared<ScriptTicket>(std::move(pending.ticket));
  auto done = port_->execute_script(pending.text, [ticket] { ticket->finish(); });
  if (!done) std::cerr << "webview eval failed: " << done.error().message << '\n';
}

// Can be called from other threads. Success means the task was posted, not that it ran: the window
// may be destroyed in between, which is why gone_ is checked again on the main thread.
Result<> WebWindow::on_main(std::function<void(WebWindow&)> task) {
  if (gone_) return failure(window_closed_error(config_.label));
  std::weak_ptr<WebWindow> weak = weak_from_this();
  if (!context_.post_to_main([weak, task = std::move(task)] {
        if (auto self = weak.lock(); self && !self->gone_) task(*self);
      })) {
    return failure(application_ended_error());
  }
  return {};
}

Result<> WebWindow::show() {
  return on_main([](WebWindow& self) { ShowWindow(self.hwnd_, SW_SHOW); });
}

Result<> WebWindow::hide() {
  return on_main([](WebWindow& self) { ShowWindow(self.hwnd_, SW_HIDE); });
}

Result<> WebWindow::unminimize() {
  return on_main([](WebWindow& self) {
    // SW_RESTORE would also shrink a maximized window to its normal size, so it is sent only to a
    // minimized one.
    if (IsIconic(self.hwnd_)) ShowWindow(self.hwnd_, SW_RESTORE);
  });
}

Result<> WebWindow::set_focus() {
  return on_main([](WebWindow& self) {
    SetForegroundWindow(self.hwnd_);
    if (self.port_) self.port_->focus();
  });
}

Result<> WebWindow::eval(std::string script) {
  // Counted from here, so the way out waits for scripts still on their way.
  auto ticket = std::make_shared<ScriptTicket>(context_.scripts->start());
  // If the task cannot be posted, or finds the window gone, the ticket is released together with
  // the lambda.
  return on_main([script = std::move(script), ticket](WebWindow& self) {
    self.run(Pending{Pending::Kind::Eval, script, std::move(*ticket)});
  });
}

Result<> WebWindow::navigate(std::string url) {
  return on_main([url = std::move(url)](WebWindow& self) {
    self.run(Pending{Pending::Kind::Navigate, url});
  });
}

// A minimized window is "visible" to Windows, but not to the user.
bool WebWindow::is_visible() const { return !gone_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_); }

void WebWindow::destroy() {
  // Does nothing before the window exists or after WM_DESTROY. Windows lets only the thread that
  // created a window destroy it.
  if (hwnd_ && !gone_) DestroyWindow(hwnd_);
}

// Called on each size change and once when the port arrives, as sizes that came before it had no
// web view to go to.
void WebWindow::fit_web_view() {
  if (!port_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  port_->set_bounds(client);
}

void WebWindow::send_event(WindowEvent::Kind kind) {
  WindowEvent event{kind};
  if (auto events = context_.events.lock()) events->window_event(*this, event);
}

LRESULT WebWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The configured minimum is for the client area, while Windows wants the whole window, so
      // the frame is added at the current scale. A minimum of 0 leaves the system's own limit for
      // that side.
      const RECT frame = frame_for_client(config_.min_width, config_.min_height,
                                          static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), window_dpi(hwnd_));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      if (config_.min_width > 0) info->ptMinTrackSize.x = frame.right - frame.left;
      if (config_.min_height > 0) info->ptMinTrackSize.y = frame.bottom - frame.top;
      return 0;
    }
    case WM_SIZE: {
      fit_web_view();
      // Reported on a change only, as the other desktops do.
      const int width = LOWORD(lparam), height = HIWORD(lparam);
      if (width == last_width_ && height == last_height_) return 0;
      last_width_ = width;
      last_height_ = height;
      send_event(WindowEvent::Kind::Resized);
      return 0;
    }
    case WM_MOVE: {
      if (port_) port_->parent_moved();
      // Positions are signed: on a monitor left of the main one, x = -200 arrives as 65336 in the
      // low word, and the cast to short brings -200 back.
      const int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
      if (x == last_x_ && y == last_y_) return 0;
      last_x_ = x;
      last_y_ = y;
      send_event(WindowEvent::Kind::Moved);
      return 0;
    }
    // Moved to a monitor of another scale: the size the system suggests
    // there, and icons drawn for it.
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The new size raises WM_SIZE, which fits the web view to it.
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      set_icons(HIWORD(wparam));
      return 0;
    }
    case WM_TIMER:
      if (wparam != kRetryTimer) break;
      // A Windows timer repeats until it is killed. Stopped before timer_fired, so that a new
      // timer started in there under the same id survives.
      KillTimer(hwnd_, kRetryTimer);
      retry_->timer_fired();
      return 0;
    case WM_ACTIVATE:
      send_event(LOWORD(wparam) == WA_INACTIVE ? WindowEvent::Kind::Unfocused : WindowEvent::Kind::Focused);
      // Passed on to DefWindowProcW, which gives an activated window the keyboard focus and so
      // leads to WM_SETFOCUS below.
      break;
    case WM_SETFOCUS:
      // The keyboard belongs inside the page.
      if (port_) port_->focus();
      return 0;
    case WM_CLOSE: {
      WindowEvent event{WindowEvent::Kind::CloseRequested};
      if (auto events = context_.events.lock()) events->window_event(*this, event);
      // The listener may set close_prevented on the event it was given by reference. With no
      // listener left, the window closes.
      if (!event.close_prevented) DestroyWindow(hwnd_);
      return 0;
    }
    // Log-off, shutdown, or an installer closing the program as the
    // Restart Manager does: nothing is kept from ending, and the exit path
    // (its microphone release included) runs before the answer.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Zero here means that the end of the session was called off, and the program goes on.
      if (wparam) {
        if (auto events = context_.events.lock()) events->session_ending();
      }
      return 0;
    case WM_DESTROY: {
      // The web view goes first: it is a child of this window.
      port_.reset();
      // Set before the listeners are told, so that a command they send in reply gets the "window
      // closed" error. Clearing pending_ also lets go of the tickets of scripts that never ran.
      gone_ = true;
      pending_.clear();
      auto events = context_.events.lock();
      if (events) {
        WindowEvent event{WindowEvent::Kind::Destroyed};
        events->window_event(*this, event);
        events->window_destroyed(config_.label);
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace platform::win32
