#include "service_page.hpp"

#include <QUrl>
#include <QWebEngineHttpRequest>

#include <cctype>

#include <nlohmann/json.hpp>

namespace platform::qt {

ServicePage::ServicePage(QWebEngineProfile* profile, NavigationDecision decide, QObject* parent)
    : QWebEnginePage(profile, parent), decide_(std::move(decide)) {}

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
  show_own_page("<!DOCTYPE html><meta charset=\"utf-8\"><script>location.replace(" + escaped + ");</script>",
                "about:blank");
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

bool ServicePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // Frames of other origins load in place: only the page itself must stay
  // on the service.
  if (!is_main_frame) return true;
  if (own_page_next_) {
    own_page_next_ = false;
    if (url.scheme() == QLatin1String("data")) return true;
  }
  return decide_ ? decide_(url.toString(QUrl::FullyEncoded).toStdString()) : true;
}

}  // namespace platform::qt
