#include "top_navigation_guard.hpp"

#include <QMetaObject>
#include <QWebEngineUrlRequestInfo>

namespace platform::qt {
namespace {

std::string text_of(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

}  // namespace

bool same_origin(const QUrl& a, const QUrl& b) {
  if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
  const QString scheme = a.scheme().toLower();
  const int default_port = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
  return scheme == b.scheme().toLower() && a.host() == b.host() && a.port(default_port) == b.port(default_port);
}

TopNavigationGuard::TopNavigationGuard(Rules rules, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), rules_(std::move(rules)) {}

TopNavigationGuard::Requester TopNavigationGuard::requester_of(const QWebEngineUrlRequestInfo& info) const {
  // A redirect keeps the document that asked for the first request.
  if (info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeRedirect) return current_;
  const QUrl initiator = info.initiator();
  if (initiator.isEmpty()) {
    // No document started it: the window's own loads, reloads and history
    // steps. A document with an opaque origin (a sandboxed frame) has no
    // origin to tell either, and its navigations are links and forms.
    switch (info.navigationType()) {
      case QWebEngineUrlRequestInfo::NavigationTypeTyped:
      case QWebEngineUrlRequestInfo::NavigationTypeReload:
      case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        return {};
      default:
        return {true, {}};
    }
  }
  // The top document is always of the service's origin, so a document of
  // another is a frame inside it.
  return {!same_origin(initiator, rules_.service), initiator};
}

NavigationRequest TopNavigationGuard::request_from(const Requester& requester, const QUrl& target) const {
  NavigationRequest request(text_of(target), rules_.activation ? rules_.activation() : 0);
  request.maybe_from_frame = requester.frame;
  // Said only of documents: the window's own loads come from no other origin.
  request.from_other_origin = requester.frame || (!requester.origin.isEmpty() && !same_origin(requester.origin, target));
  return request;
}

void TopNavigationGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
  const QUrl target = info.requestUrl();
  // The page decides the rest before any request (the window's own pages
  // come as data: addresses).
  if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")) return;
  const Requester requester = requester_of(info);
  current_ = requester;
  NavigationRequest request = request_from(requester, target);
  const bool allowed = !rules_.allows || rules_.allows(request.url);
  // A frame sending the page away without the user's action stays where it
  // is, whatever the address.
  if (allowed && !(requester.frame && request.user_activation == 0)) return;
  stop(info, std::move(request));
}

void TopNavigationGuard::stop(QWebEngineUrlRequestInfo& info, NavigationRequest request) {
  // Nothing is sent, and the page stays: the engine commits no page for it.
  info.block(true);
  if (!rules_.stopped) return;
  // Not from inside the engine's call: what the application does may wait
  // in a loop of its own (a dialog), where the engine would stand still.
  QMetaObject::invokeMethod(
      this, [this, request = std::move(request)] { rules_.stopped(request); }, Qt::QueuedConnection);
}

NavigationRequest TopNavigationGuard::redirected_to(const std::string& url) const {
  return request_from(current_, QUrl(QString::fromStdString(url)));
}

}  // namespace platform::qt
