#pragma once
// A page whose renderer process ended (crashed, killed, out of memory) is
// loaded again in a new one: at once the first time, then after the retry
// waits while it keeps ending within a short time.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWebEnginePage;

namespace platform::qt {

class RendererRestart final : public QObject {
 public:
  // Main thread. `reload` loads the page again; the engine starts a new
  // renderer for it.
  RendererRestart(QWebEnginePage* page, std::function<void()> reload);

 private:
  std::function<void()> reload_;
  QTimer timer_;
  QElapsedTimer since_last_;
  unsigned delay_seconds_ = 0;
};

}  // namespace platform::qt
