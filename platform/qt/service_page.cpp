#include "service_page.hpp"

#include <QMetaObject>
#include <QUrl>
#include <QWebEngineHttpRequest>

#include <cctype>

#include <nlohmann/json.hpp>

#include "top_navigation_guard.hpp"

namespace platform::qt {
namespace {

bool sends_requests(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QUrl origin_of(const QUrl& url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace

ServicePage::ServicePage(QWebEngineProfile* profile, Navigation navigation, QObject* parent)
    : QWebEnginePage(profile, parent),
      navigation_(std::move(navigation)),
      service_(QString::fromStdString(navigation_.service)) {
  if (!navigation_.allows) return;
  // Only the request tells who asked for a navigation of the top document.
  guard_ = new TopNavigationGuard({service_, navigation_.allows, navigation_.activation,
                                   [this](const NavigationRequest& request) {
                                     if (navigation_.decide) (void)navigation_.decide(request);
                                   }},
                                  this);
  setUrlRequestInterceptor(guard_);
  connect(this, &QWebEnginePage::urlChanged, this, &ServicePage::check_committed);
}

void ServicePage::show_own_page(const std::string& html, const std::string& url) {
  own_page_next_ = true;
  setHtml(QString::fromStdString(html), QUrl(QString::fromStdString(url)));
}

namespace {

bool has_stray_percent(const std::string& url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') continue;
    if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ServicePage::load_as_written(const std::string& url) {
  if (!has_stray_percent(url)) {
    load(QUrl(QString::fromStdString(url)));
    return;
  }
  // ASCII-only JSON is a valid script literal, and "<" is escaped, so the
  // address cannot end the script element.
  std::string literal = nlohmann::json(url).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string escaped;
  for (char c : literal) escaped += c == '<' ? std::string("\\u003c") : std::string(1, c);
  // A document of the address's own origin asks for it, as the page would.
  show_own_page("<!DOCTYPE html><meta charset=\"utf-8\"><script>location.replace(" + escaped + ");</script>",
                origin_of(QUrl(QString::fromStdString(url))).toString(QUrl::FullyEncoded).toStdString());
}

void ServicePage::load_uncached(const std::string& url) {
  if (has_stray_percent(url)) {
    load_as_written(url);
    return;
  }
  QWebEngineHttpRequest request(QUrl(QString::fromStdString(url)));
  request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
  load(request);
}

void ServicePage::triggerAction(WebAction action, bool checked) {
  switch (action) {
    // Files are never saved, and there are no developer tools to open.
    case SavePage:
    case ViewSource:
    case InspectElement:
    case DownloadLinkToDisk:
    case DownloadImageToDisk:
    case DownloadMediaToDisk:
      return;
    default:
      QWebEnginePage::triggerAction(action, checked);
  }
}

bool ServicePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  // Frames of other origins load in place: only the page itself must stay
  // on the service.
  if (!is_main_frame) return true;
  if (own_page_next_) {
    own_page_next_ = false;
    if (url.scheme() == QLatin1String("data")) return true;
  }
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  if (!guard_) return navigation_.decide ? navigation_.decide(NavigationRequest(text)) : true;
  // The guard still stops a frame that has no user action behind it.
  if (navigation_.allows(text)) return true;
  if (type == NavigationTypeRedirect) {
    tell_later(guard_->redirected_to(text));
    return false;
  }
  // Stopped at its request, where the engine says who asked for it.
  if (sends_requests(url)) return true;
  // Other schemes send nothing that would tell; no frame gets more for them.
  NavigationRequest request(text, navigation_.activation ? navigation_.activation() : 0);
  request.maybe_from_frame = true;
  request.from_other_origin = true;
  tell_later(std::move(request));
  return false;
}

void ServicePage::tell_later(NavigationRequest request) {
  if (!navigation_.decide) return;
  QMetaObject::invokeMethod(
      this, [this, request = std::move(request)] { (void)navigation_.decide(request); }, Qt::QueuedConnection);
}

void ServicePage::check_committed(const QUrl& url) {
  if (!sends_requests(url) || same_origin(url, service_)) return;
  if (navigation_.allows(url.toString(QUrl::FullyEncoded).toStdString())) return;
  triggerAction(Stop);
  load_as_written(navigation_.service);
}

}  // namespace platform::qt
