#pragma once
// The web page of a window: decides the navigations of its top document,
// keeps the window's own failed-load page apart from the service's, and
// keeps engine actions that would save or inspect the page from running.
#include <QUrl>
#include <QWebEnginePage>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window.hpp"

namespace platform::qt {

class TopNavigationGuard;

class ServicePage final : public QWebEnginePage {
 public:
  // The window's navigation rules (WindowConfig's on_navigation and
  // allows_navigation, either may be empty); frames load in place.
  struct Navigation {
    std::function<bool(const NavigationRequest& request)> decide;
    std::function<bool(const std::string& url)> allows;
    // The user action in force now, 0 for none.
    std::function<std::uint64_t()> activation;
    // The service's first page: its origin is the page's own.
    std::string service;
  };

  ServicePage(QWebEngineProfile* profile, Navigation navigation, QObject* parent);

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
  // Told after the engine's call has returned (see TopNavigationGuard).
  void tell_later(NavigationRequest request);
  // A document the application refuses became the page without a request
  // the guard saw (one a service worker answered): the service's page
  // takes its place.
  void check_committed(const QUrl& url);

  Navigation navigation_;
  QUrl service_;
  TopNavigationGuard* guard_ = nullptr;  // owned by the page
  bool own_page_next_ = false;
};

}  // namespace platform::qt
