#pragma once
// The user's own actions in a window, numbered: QtWebEngine 6.4 tells a new
// window whether a user action led to it, but says nothing of the kind for a
// navigation (a frame's scripted `top.location` arrives as a link click).
// A navigation counts as the user's when it comes while the engine would
// still hold the action's activation.
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

class QWidget;

namespace platform::qt {

class UserActivation final : public QObject {
 public:
  // Main thread. Counts the presses (mouse buttons, keys, touches) that
  // reach `window` or any widget inside it.
  explicit UserActivation(QWidget* window);
  ~UserActivation() override;

  // The number of the latest action while it is recent, else 0. Numbers
  // grow with each action, as platform::NavigationRequest says.
  std::uint64_t current() const;
  // The number of the latest action however old, 0 before the first one.
  std::uint64_t latest() const { return count_; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  QWidget* window_;
  std::uint64_t count_ = 0;
  QElapsedTimer since_;
  // One press reaches each widget it propagates to: counted once.
  const QEvent* last_event_ = nullptr;
  unsigned long last_timestamp_ = 0;
};

}  // namespace platform::qt
