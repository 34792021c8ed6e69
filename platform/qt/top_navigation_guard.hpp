#pragma once
// Who asks for each request of the top document, as QtWebEngine 6.4 tells it
// only at the request itself: the origin of the document that started it.
// The page's own documents (the service's origin) and the window's own
// loads may go where the application allows; a frame of another origin
// (a sandboxed frame has no origin to tell) only with a user action, and
// never to an address the application refuses. What is stopped is stopped
// before anything is sent, and only then told to the application.
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window.hpp"

namespace platform::qt {

class TopNavigationGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  struct Rules {
    // The page's own origin: the service's, given by any of its addresses.
    QUrl service;
    // What the application lets load without being asked.
    std::function<bool(const std::string& url)> allows;
    // The user action in force now (UserActivation::current), 0 for none.
    std::function<std::uint64_t()> activation;
    // Told of each stopped request, after the engine's call has returned.
    std::function<void(const NavigationRequest& request)> stopped;
  };

  TopNavigationGuard(Rules rules, QObject* parent);

  // Main thread, from the engine.
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  // The request a redirect of the current top-level request asks for,
  // seen by the page before any request for it: filled as the first one.
  NavigationRequest redirected_to(const std::string& url) const;

 private:
  struct Requester {
    // Not a document of the service's origin, nor the window itself.
    bool frame = false;
    // Its origin, empty when it has none to tell (the window, an opaque origin).
    QUrl origin;
  };

  Requester requester_of(const QWebEngineUrlRequestInfo& info) const;
  NavigationRequest request_from(const Requester& requester, const QUrl& target) const;
  void stop(QWebEngineUrlRequestInfo& info, NavigationRequest request);

  Rules rules_;
  Requester current_;
};

// Same scheme, host and port.
bool same_origin(const QUrl& a, const QUrl& b);

}  // namespace platform::qt
