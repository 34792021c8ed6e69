#include <QMessageBox>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "main_thread.hpp"
#include "platform/dialog.hpp"

namespace platform {
namespace {

struct DialogSpec {
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button;
  std::string title;
  std::string text;
};

// Owner-less, modal, above other windows and asking for attention, like a
// topmost foreground message box. Texts are shown as written, never as markup.
int run_box(const DialogSpec& spec) {
  QMessageBox box(spec.icon, QString::fromStdString(spec.title), QString::fromStdString(spec.text), spec.buttons);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(spec.default_button);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  box.raise();
  box.activateWindow();
  return box.exec();
}

struct PendingAnswer {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int response = QMessageBox::NoButton;
};

// The box lives on the main thread; a caller on another thread waits for
// the answer while the main loop goes on serving everything else.
int run_dialog(const DialogSpec& spec) {
  if (qt::on_main_thread()) return run_box(spec);
  auto pending = std::make_shared<PendingAnswer>();
  qt::post_to_main_thread([spec, pending] {
    const int response = run_box(spec);
    {
      std::lock_guard lock(pending->mutex);
      pending->done = true;
      pending->response = response;
    }
    pending->answered.notify_all();
  });
  std::unique_lock lock(pending->mutex);
  pending->answered.wait(lock, [&] { return pending->done; });
  return pending->response;
}

}  // namespace

void show_message(MessageKind kind, const std::string& title, const std::string& text) {
  run_dialog(DialogSpec{kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                        QMessageBox::Ok, QMessageBox::Ok, title, text});
}

bool ask_yes_no(const std::string& title, const std::string& text) {
  return run_dialog(DialogSpec{QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, title,
                               text}) == QMessageBox::Yes;
}

}  // namespace platform
