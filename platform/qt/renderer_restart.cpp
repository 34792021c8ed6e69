/*
 * Reloads a page after its renderer ends. The page's termination signal picks a wait from how long
 * ago the previous end was, and a single-shot timer then runs the reload callback. The time of the
 * last end and the last wait carry over from one end to the next.
 */
#include "renderer_restart.hpp"

#include <QWebEnginePage>

#include <iostream>

#include "../common/retry_delay.hpp"

namespace platform::qt {
namespace {

// Ends further apart than this start the waits afresh.
constexpr qint64 kSettledMillis = 60'000;

const char* described(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus: return "normally";
    case QWebEnginePage::AbnormalTerminationStatus: return "abnormally";
    case QWebEnginePage::CrashedTerminationStatus: return "crashed";
    case QWebEnginePage::KilledTerminationStatus: return "killed";
  }
  // Reached only by a status outside the four listed.
  return "normally";
}

}  // namespace

RendererRestart::RendererRestart(QWebEnginePage* page, std::function<void()> reload)
    : QObject(page), reload_(std::move(reload)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { reload_(); });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
            // Measured from end to end, so the wait itself counts. With ends at 0 s, 30 s and 100
            // s, the first and third wait 0, and the second takes the step after 0.
            const bool settled = !since_last_.isValid() || since_last_.elapsed() > kSettledMillis;
            since_last_.restart();
            if (settled) {
              delay_seconds_ = 0;
            } else {
              delay_seconds_ = next_retry_delay_seconds(delay_seconds_);
            }
            std::cerr << "web process ended (" << described(status) << ", exit code " << exit_code
                      << "): the page is loaded again"
                      << (delay_seconds_ ? " in " + std::to_string(delay_seconds_) + " s" : std::string())
                      << "\n";
            // Not from inside the engine's own notification.
            timer_.start(static_cast<int>(delay_seconds_) * 1000);
          });
}

}  // namespace platform::qt
