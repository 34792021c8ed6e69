#include "service_page.hpp"

#include <QUrl>

namespace platform::qt {

ServicePage::ServicePage(QWebEngineProfile* profile, NavigationDecision decide, QObject* parent)
    : QWebEnginePage(profile, parent), decide_(std::move(decide)) {}

void ServicePage::show_own_page(const std::string& html, const std::string& url) {
  own_page_next_ = true;
  setHtml(QString::fromStdString(html), QUrl(QString::fromStdString(url)));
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
