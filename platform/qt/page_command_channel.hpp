#pragma once
// The road of page commands from the top document to the program: a
// QWebChannel object the bridge script posts each call to as one text.
// QtWebEngine gives the channel's transport to the main frame of the page
// only, in the main world; frames never see it, so every message comes from
// the top document.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

class QWebChannel;
class QWebEnginePage;

namespace platform::qt {

class PageCommandChannel final : public QObject {
  Q_OBJECT

 public:
  // Main thread. Attaches a channel to `page`; `on_message` hears every
  // posted text on the main thread.
  PageCommandChannel(QWebEnginePage* page, std::function<void(std::string text)> on_message);

  // The script expression the bridge posts through (see invoke_bridge.hpp).
  // Empty when Qt's channel client is missing from the installation.
  static std::string poster_expression();

 public Q_SLOTS:
  void post(const QString& text);

 private:
  std::function<void(std::string)> on_message_;
};

}  // namespace platform::qt
