#include <gtk/gtk.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "../freedesktop/main_thread.hpp"
#include "platform/dialog.hpp"
#include "window_focus.hpp"

namespace platform {
namespace {

struct DialogSpec {
  GtkMessageType type;
  GtkButtonsType buttons;
  std::string title;
  std::string text;
};

// Owner-less, modal, above other windows and asking for attention, like a
// topmost foreground message box.
GtkWidget* make_dialog(const DialogSpec& spec) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, spec.type, spec.buttons, "%s", spec.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_urgency_hint(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  if (spec.buttons == GTK_BUTTONS_YES_NO) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  return dialog;
}

struct PendingAnswer {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int response = GTK_RESPONSE_NONE;
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<std::shared_ptr<PendingAnswer>*>(data);
  {
    std::lock_guard lock((*pending)->mutex);
    (*pending)->done = true;
    (*pending)->response = response;
  }
  (*pending)->answered.notify_all();
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The dialog lives on the main thread; a caller on another thread waits for
// the answer while the main loop goes on serving everything else.
int run_dialog(const DialogSpec& spec) {
  if (freedesktop::on_main_thread()) {
    GtkWidget* dialog = make_dialog(spec);
    gtk_widget_show(dialog);
    gtk::present_window(GTK_WINDOW(dialog));
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response;
  }
  auto pending = std::make_shared<PendingAnswer>();
  freedesktop::post_to_main_thread([spec, pending] {
    GtkWidget* dialog = make_dialog(spec);
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response),
                          new std::shared_ptr<PendingAnswer>(pending),
                          [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<PendingAnswer>*>(p); },
                          GConnectFlags{});
    gtk_widget_show(dialog);
    gtk::present_window(GTK_WINDOW(dialog));
  });
  std::unique_lock lock(pending->mutex);
  pending->answered.wait(lock, [&] { return pending->done; });
  return pending->response;
}

}  // namespace

void show_message(MessageKind kind, const std::string& title, const std::string& text) {
  const GtkMessageType type = kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                              : kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                             : GTK_MESSAGE_INFO;
  run_dialog(DialogSpec{type, GTK_BUTTONS_OK, title, text});
}

bool ask_yes_no(const std::string& title, const std::string& text) {
  return run_dialog(DialogSpec{GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, title, text}) == GTK_RESPONSE_YES;
}

}  // namespace platform
