#include "webrtc_check.hpp"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <iostream>

#include "../common/webrtc_missing_line.hpp"

namespace platform::qt {

void report_missing_webrtc_once(QWebEnginePage* page) {
  static bool asked = false;
  if (asked) return;
  asked = true;
  // An isolated world sees the engine's own constructors, whatever the page
  // did to its globals.
  page->runJavaScript(QStringLiteral("typeof RTCPeerConnection"), QWebEngineScript::ApplicationWorld,
                      [](const QVariant& type) {
                        if (type.toString() != QLatin1String("function")) {
                          std::cerr << webrtc_missing_line(std::string("QtWebEngine ") + qWebEngineChromiumVersion());
                        }
                      });
}

}  // namespace platform::qt
