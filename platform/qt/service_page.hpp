#pragma once
// The web page of a window: decides its navigations from the engine's own
// main-frame flag, keeps the window's own failed-load page apart from the
// service's, and keeps engine actions that would save or inspect the page
// from running.
#include <QWebEnginePage>

#include <functional>
#include <string>

namespace platform::qt {

class ServicePage final : public QWebEnginePage {
 public:
  // Asked before every navigation of the top document; frames load in place.
  using NavigationDecision = std::function<bool(const std::string& url)>;

  ServicePage(QWebEngineProfile* profile, NavigationDecision decide, QObject* parent);

  // Shows `html` in place of the page at `url` (a failed load): the next
  // top-level navigation, the document of that html, goes ahead unasked.
  void show_own_page(const std::string& html, const std::string& url);

  // Loads `url` as written. Qt's URL type rewrites a "%" that starts no
  // escape as "%25", which would ask the server for another address; such
  // an address is handed to the page's own URL parser instead, which keeps it.
  void load_as_written(const std::string& url);
  // The same, kept out of every cache: for addresses that carry a secret.
  void load_uncached(const std::string& url);

  void triggerAction(WebAction action, bool checked = false) override;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // The page's console is its own business; nothing reaches standard error.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  NavigationDecision decide_;
  bool own_page_next_ = false;
};

}  // namespace platform::qt
