#include "lib/run.hpp"

#include <iostream>
#include <optional>

#include <nuvra/build_config.hpp>

#include "lib/app_config.hpp"
#include "lib/commands.hpp"
#include "lib/large_stack_thread.hpp"
#include "lib/lifecycle_handlers.hpp"
#include "lib/start_up.hpp"
#include "platform/system.hpp"
#include "text/one_line.hpp"
#include "update/restart_handover.hpp"

namespace lib {

int run() {
  // Taken before any other thread reads the environment.
  const update::RestartHandover handover = update::take_restart_handover();

  // Once acquired, the lock is held until the process ends.
  auto instance_lock = platform::InstanceLock::acquire(nuvra::build::kSingleInstanceName);
  if (instance_lock.outcome() == platform::InstanceLock::Outcome::AlreadyRunning) {
    platform::restore_window_by_title(nuvra::build::kSingleInstanceName, nuvra::build::kProductName);
    std::cerr << "Nuvra Parlora is already running.\n";
    return 0;
  }
  // Unavailable: run without single-instance protection.

  platform::Builder builder;
  builder.invoke_handler(dispatch_command)
      .setup([handover](const platform::AppHandle& app) { return start_up(app, handover); })
      .on_window_event(on_window_event);

  std::optional<platform::AppConfig> context;
  if (!run_on_thread_with_stack(kContextStackSize, [&] { context = compiled_app_config(); })) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    return 1;
  }

  auto app = builder.build(std::move(*context));
  if (!app) {
    if (app.error().kind == platform::BuildError::Kind::NoDisplay) {
      std::cerr << std::string("no display: ") + nuvra::build::kProductName +
                       " needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)\n";
      return 1;
    }
    if (app.error().kind == platform::BuildError::Kind::ContextUnavailable) {
      std::cerr << "the generated application context failed during creation: " + text::one_line(app.error().message) +
                       '\n';
      return 101;
    }
    // The message may quote the base URL from the settings file.
    std::cerr << "failed to build Nuvra Parlora: " + text::one_line(app.error().message) + '\n';
    return 1;
  }
  return app->run(on_run_event);
}

}  // namespace lib
