#pragma once
// Test control of the headless backend.
//
// The headless backend is a complete in-process platform: App::run drives a
// task queue on the calling thread (that thread is the main thread), windows
// record what the product does with them, dialogs are answered by script,
// the tray can be clicked, and input reaches the listener and the hooks only
// when a test injects it. Nothing here needs a display.
//
// "The app" below is the most recently built one (Builder::build). Window,
// tray and run queries refer to it; dialogs, browser, spawn and input records
// are process-wide. Call reset() between tests.
//
// Every wait takes a timeout and returns what it has when it runs out, so a
// test fails with a message instead of hanging. Operations that run something
// on the main thread and wait for it run it inline when already called there.
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.hpp"
#include "platform/input.hpp"
#include "platform/media_request.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"

namespace platform::headless {

// Generous on purpose: CI machines can be slow; a passing test never waits it out.
inline constexpr std::chrono::milliseconds kDefaultTimeout{10000};

// ---------------------------------------------------------------- lifecycle

// Forgets the current app (without stopping it), clears every record, answer
// queue and failure switch, dismisses held dialogs (answering No), drops
// undelivered listener events and detaches the listeners blocked so far (they
// stay blocked and receive nothing more). Installed hooks stay, as their
// thread outlives a test; their install counts start again from 0. The
// foreground process goes back to this process.
void reset();

// false: make_backend() fails with BuildError::ContextUnavailable, or with
// BuildError::NoDisplay where `display_named` is false as well (no display
// in the environment at all).
void set_toolkit_available(bool available, bool display_named = true);

// The current app once its setup hook has succeeded, waiting for it to be
// built and set up; nullopt when setup failed or the timeout ran out.
std::optional<AppHandle> wait_for_app(std::chrono::milliseconds timeout = kDefaultTimeout);

// The code App::run returned for the current app, once it has returned
// (waiting for an app to be built and run, too).
std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = kDefaultTimeout);

// Run events the current app's run handler was given, in order.
std::vector<RunEvent> run_events();

// The thread running the current app's loop (set while and after it runs).
std::optional<std::thread::id> main_thread_id();

// Runs `task` on the current app's main thread and waits for it to finish.
// False when no app is running or the timeout ran out (the task may then
// still run later: capture by value).
bool run_on_main(std::function<void()> task, std::chrono::milliseconds timeout = kDefaultTimeout);

// Polls `condition` until it holds or the timeout runs out; woken early by
// every record the backend makes. Returns the last result of `condition`.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = kDefaultTimeout);

// Makes create_window / create_tray fail with `message`, in the current app
// and in apps built later, until cleared (nullopt) or reset().
void set_create_window_failure(std::optional<std::string> message);
void set_create_tray_failure(std::optional<std::string> message);

// ------------------------------------------------------------------ windows

struct NavigationRecord {
  enum class Source { FirstLoad, Page, Navigate };
  std::string url;
  Source source;
  bool allowed;
};

struct WindowSnapshot {
  WindowConfig config;           // as given to create_window
  bool visible = false;          // windows start hidden until show()
  bool minimized = false;
  bool focused = false;
  bool closed = false;           // a close that nobody prevented
  std::string current_url;       // empty until a navigation was allowed
  // "show", "hide", "unminimize", "set_focus" in call order.
  std::vector<std::string> calls;
  // Targets of Window::navigate in call order.
  std::vector<std::string> navigate_calls;
  // Every navigation put to on_navigation, with its decision.
  std::vector<NavigationRecord> navigations;
};

std::optional<WindowSnapshot> window(std::string_view label);
std::vector<std::string> window_labels();

// Scripts given to Window::eval, in the order received (from any thread).
std::vector<std::string> evals(std::string_view label);
// Waits until at least `count` scripts were evaluated; returns all of them.
std::vector<std::string> wait_for_eval_count(std::string_view label, std::size_t count,
                                             std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until `predicate` holds for the window's scripts.
bool wait_for_evals(std::string_view label,
                    const std::function<bool(const std::vector<std::string>&)>& predicate,
                    std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until the window's scripts contain `script` exactly.
bool wait_for_eval(std::string_view label, std::string_view script,
                   std::chrono::milliseconds timeout = kDefaultTimeout);

// Waits until every navigation queued so far (first load, navigate()) has
// been decided on the main thread.
bool wait_for_navigations_settled(std::string_view label,
                                  std::chrono::milliseconds timeout = kDefaultTimeout);

// The page navigates to `url` (a link, a form, a script): on_navigation runs
// on the main thread; allowed navigations become the current URL.
enum class NavigationOutcome { Allowed, Cancelled, NoWindow, TimedOut };
// A request with a user_activation stands for a link the user clicked.
NavigationOutcome navigate_page(std::string_view label, const NavigationRequest& request,
                                std::chrono::milliseconds timeout = kDefaultTimeout);

// The page asks for a new window: on_new_window runs on the main thread.
// False when there is no such window or the timeout ran out.
bool request_new_window(std::string_view label, const NavigationRequest& request,
                        std::chrono::milliseconds timeout = kDefaultTimeout);

// The user presses the close button: CloseRequested goes to the window-event
// handler on the main thread. Not prevented, the window closes (hidden,
// Destroyed sent, gone from get_window).
enum class CloseOutcome { Prevented, Closed, NoWindow, TimedOut };
CloseOutcome press_close_button(std::string_view label,
                                std::chrono::milliseconds timeout = kDefaultTimeout);

// Sends another window event (Focused, Resized...) to the window-event handler.
bool send_window_event(std::string_view label, WindowEvent::Kind kind,
                       std::chrono::milliseconds timeout = kDefaultTimeout);

// The user minimizes the window (undone by unminimize()).
bool minimize_window(std::string_view label);

// A page command from the window's page, dispatched on the main thread.
struct InvokeResult {
  bool answered = false;  // false: no answer within the timeout
  bool ok = false;        // resolved (true) or rejected (false)
  nlohmann::json value;
};
// `args` null stands for a page that passed nothing ({}); any other
// non-object is rejected like the page bridge does.
std::future<InvokeResult> invoke_async(std::string_view label, const std::string& command,
                                       nlohmann::json args = nullptr);
InvokeResult invoke(std::string_view label, const std::string& command,
                    nlohmann::json args = nullptr,
                    std::chrono::milliseconds timeout = kDefaultTimeout);
// The same for a message as the page's bridge posts it (a JSON object with
// key, id, command and args), read by the web views' own parser. A message
// the bridge never posts is not answered (answered stays false).
std::future<InvokeResult> post_page_message(std::string_view label, const std::string& text);

// The window's page, or a frame in it, asks for a permission: the request
// goes on the main thread through the rules every backend applies (a
// question goes to the dialogs above). The answer (true: granted), or
// nullopt when there is no such window or no answer came within the timeout.
std::optional<bool> request_media(std::string_view label, const MediaRequest& request,
                                  std::chrono::milliseconds timeout = kDefaultTimeout);
// The same without waiting: requests made from one thread reach the window
// in order. The future holds no value when there is no such window or the
// main loop has ended (broken promise).
std::future<bool> request_media_async(std::string_view label, const MediaRequest& request);

// --------------------------------------------------------------------- tray

struct TraySnapshot {
  TrayConfig config;             // as given to create_tray
  std::size_t menu_opened = 0;   // times the menu would have opened
};
// The app's first tray.
std::optional<TraySnapshot> tray();

// Delivers one tray event to on_tray_event on the main thread. A Click with
// state Up of the right button, or of the left button when
// menu_on_left_click is set, also opens the menu (counted in menu_opened).
bool fire_tray_event(const TrayEvent& event, std::chrono::milliseconds timeout = kDefaultTimeout);
// A full click: Down then Up of `button`.
bool click_tray(TrayEvent::Button button, std::chrono::milliseconds timeout = kDefaultTimeout);
// The user chooses a menu item: on_menu_event(id) on the main thread. Any id
// is delivered, listed or not.
bool choose_tray_item(const std::string& id, std::chrono::milliseconds timeout = kDefaultTimeout);
// The desktop's trays show the icon, or none does: on_shown_changed(shown)
// on the main thread. The headless backend never says so by itself.
bool report_tray_shown(bool shown, std::chrono::milliseconds timeout = kDefaultTimeout);

// ------------------------------------------------------------------ dialogs

struct DialogRecord {
  enum class Kind { Info, Warning, Error, Question };
  Kind kind;
  std::string title;
  std::string text;
  std::thread::id thread;        // the thread that called the dialog
  bool open = true;
  bool answer = false;           // the answer ask_yes_no returned (Yes = true)
};

// Answers for ask_yes_no, taken in order; an empty queue answers No.
void queue_answers(std::vector<bool> answers);
// true: every dialog stays open until dismiss_dialog (a dialog on the main
// thread keeps running main-thread tasks meanwhile, like a modal loop, and
// closes with No when the app exits underneath it).
void hold_dialogs(bool hold);
// Closes the oldest open dialog; a question gets `answer`, or the next queued
// answer when nullopt. False when none is open.
bool dismiss_dialog(std::optional<bool> answer = std::nullopt);

std::vector<DialogRecord> dialogs();
std::vector<DialogRecord> wait_for_dialog_count(std::size_t count,
                                                std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until a dialog is open (hold mode); returns the oldest open one.
std::optional<DialogRecord> wait_for_open_dialog(std::chrono::milliseconds timeout = kDefaultTimeout);

// ------------------------------------------------------- browser and spawns

std::vector<std::string> opened_urls();
// open_in_browser fails with `message` (the URL is still recorded).
void set_open_in_browser_failure(std::optional<std::string> message);

std::vector<std::vector<std::string>> spawned();
// true: spawn_detached really starts the program (own session, not waited
// for); false (default): it is only recorded.
void set_spawn_runs(bool run);
void set_spawn_failure(std::optional<std::string> message);

// restore_window_by_title calls: (lock name, title, whether a window was found).
struct RestoreRecord {
  std::string lock_name;
  std::string title;
  bool found;
};
std::vector<RestoreRecord> restore_requests();

// -------------------------------------------------------------------- input

// Global listener. Each event reaches every listen() call blocked now, on its
// own thread, in order; with no listener it is lost (wait_for_listeners first).
void inject_input(const input::Event& event);
// Makes blocked and future listen() calls return this error (nullopt: listen
// normally again).
void set_listener_failure(std::optional<std::string> message);
// Waits until at least `count` threads are blocked in listen().
bool wait_for_listeners(std::size_t count = 1, std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until every injected event was handed over and its callback returned.
bool wait_for_input_delivered(std::chrono::milliseconds timeout = kDefaultTimeout);

// Low-level hooks. Installation fails with `message` while set.
void set_mouse_hook_failure(std::optional<std::string> message);
void set_keyboard_hook_failure(std::optional<std::string> message);

struct HookSnapshot {
  std::size_t mouse_installs = 0;     // successful install_mouse_hook calls
  std::size_t keyboard_installs = 0;  // successful install_keyboard_hook calls
  bool mouse_installed = false;       // a mouse hook is installed now
  bool keyboard_installed = false;
  std::size_t waiting = 0;            // threads blocked in wait_message
};
HookSnapshot hooks();
// Waits until a mouse or keyboard hook is installed and its thread waits in
// wait_message.
bool wait_for_mouse_hook(std::chrono::milliseconds timeout = kDefaultTimeout);
bool wait_for_keyboard_hook(std::chrono::milliseconds timeout = kDefaultTimeout);

// Hands one event to the installed hooks, newest first, each on its own
// thread inside wait_message; a PassOn goes to the next one. Returns the
// decision, or nullopt when no hook procedure ran within the timeout.
std::optional<input::HookResult> inject_mouse_hook(
    std::uintptr_t wparam, std::uint32_t mouse_data, int code = input::kHcAction,
    std::chrono::milliseconds timeout = kDefaultTimeout);
std::optional<input::HookResult> inject_keyboard_hook(
    std::uintptr_t wparam, std::uint32_t vk, int code = input::kHcAction,
    std::chrono::milliseconds timeout = kDefaultTimeout);
// mouse_data of WM_XBUTTON* for side button n (1 = XBUTTON1, 2 = XBUTTON2).
constexpr std::uint32_t xbutton_data(std::uint32_t n) { return n << 16; }

// One physical event seen by both sources: injected to the listener, then
// handed to the hooks (the two run concurrently). Returns the hook decision.
std::optional<input::HookResult> inject_key_both(bool press, std::uint32_t vk,
                                                 std::chrono::milliseconds timeout = kDefaultTimeout);
std::optional<input::HookResult> inject_side_button_both(
    bool press, std::uint32_t button, std::chrono::milliseconds timeout = kDefaultTimeout);

// The next wait_message returns 0 on every thread that has installed a hook
// or waits in wait_message now.
void post_hook_quit();

// ------------------------------------------------------- desktop shortcut

// Whether desktop_shortcut_wanted() holds; false after reset(), as on a
// session whose listener hears every key.
void set_desktop_shortcut_wanted(bool wanted);
// Whether start_desktop_shortcut was called since reset().
bool desktop_shortcut_started();
// The keys given to bind_desktop_shortcut since reset(), in order (nullopt:
// no key, a mouse binding).
std::vector<std::optional<std::uint32_t>> desktop_shortcut_bindings();
// The desktop's news, handed to the started handlers on the calling thread
// (the product's handlers may run on any thread); nothing before start.
void desktop_shortcut_changed(bool pressed);
void desktop_shortcut_bound(const std::string& trigger);
void desktop_shortcut_lost();
void desktop_shortcut_failed(const std::string& message);

// What foreground_window_process() reports: a process id, or nullopt for no
// foreground window. reset() sets it back to this process.
void set_foreground_process(std::optional<std::uint32_t> pid);
// What receiving_window_process() reports: the owner of the window under the
// pointer, or nullopt for none. reset() sets it back to this process.
void set_pointer_process(std::optional<std::uint32_t> pid);

}  // namespace platform::headless
