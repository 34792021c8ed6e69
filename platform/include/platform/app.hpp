#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/image.hpp"
#include "platform/invoke.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"

namespace platform {

class Backend;

struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit };
  Kind kind;
  int exit_code = 0;
};

// The running application. Cheap to copy; every operation may be called from
// any thread unless it says otherwise.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Backend> backend);

  // State registry keyed by type: the first record of a type is kept, a
  // second one is refused (false) and dropped.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_erased(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
  }

  // Null once the window has been destroyed.
  std::shared_ptr<Window> get_window(std::string_view label) const;
  // Main thread only. The label must be new and not empty; the URL must be
  // absolute (a scheme and a colon, no space or control character).
  Result<std::shared_ptr<Window>> create_window(WindowConfig config) const;
  // Main thread only. The tray lives as long as the application.
  Result<> create_tray(TrayConfig config) const;
  std::optional<Image> default_window_icon() const;

  void run_on_main_thread(std::function<void()> task) const;
  // Asks the application to end: the run-event handler sees ExitRequested,
  // the event loop ends and App::run returns the code.
  void exit(int code) const;

  // The per-user configuration folder for the application identifier
  // (not created here).
  Result<std::filesystem::path> config_dir() const;

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<Backend> backend_;
};

// Compiled-in identity of the application.
struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::optional<Image> default_window_icon;
};

using InvokeHandler = std::function<bool(const AppHandle&, Invoke&)>;
using SetupHook = std::function<Result<>(const AppHandle&)>;
using WindowEventHandler = std::function<void(const AppHandle&, Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;

struct BuildError {
  enum class Kind {
    // The toolkit cannot start (a display that cannot be opened): the
    // context cannot be built.
    ContextUnavailable,
    // Not in a graphical session: no display is named at all.
    NoDisplay,
    Other,
  };
  Kind kind;
  std::string message;
};

class App {
 public:
  explicit App(std::shared_ptr<Backend> backend);
  AppHandle handle() const;
  // Runs the event loop on the calling thread (the main thread) and returns
  // the exit status once it has ended. The same on every backend:
  // - The setup hook runs first, before any task posted earlier, an exit()
  //   made before run() or during setup included.
  // - A failing hook reports "Failed to setup app: <error>" (standard error;
  //   on Windows a message box too) and run returns 1 with no run event at
  //   all: no Ready, no Exit.
  // - Otherwise the handler sees Ready, then, after exit(code) (the first
  //   one counts; later ones are ignored), ExitRequested(code) and
  //   Exit(code). Scripts the windows were given before the loop ends get up
  //   to 2 seconds to finish; tasks still queued then are dropped.
  // - No window event reaches the handler after Exit; page calls made from
  //   then on are rejected with "the application has ended", and so are
  //   create_window and create_tray.
  // - Windows and the tray are closed after Exit, before run returns.
  // - run is called once: a second call, during the run or after it, is
  //   refused with status 1.
  int run(RunEventHandler on_run_event);

 private:
  std::shared_ptr<Backend> backend_;
};

class Builder {
 public:
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  std::expected<App, BuildError> build(AppConfig config);

 private:
  InvokeHandler invoke_;
  SetupHook setup_;
  WindowEventHandler window_event_;
};

}  // namespace platform
