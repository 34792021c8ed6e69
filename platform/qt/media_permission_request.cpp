#include "media_permission_request.hpp"

#include <QPointer>
#include <QWebEnginePage>

#include "../common/media_permission.hpp"

namespace platform::qt {
namespace {

MediaRequest request_for(const QWebEnginePage& page, const QUrl& origin, QWebEnginePage::Feature feature) {
  MediaRequest request;
  request.origin = origin.toString(QUrl::FullyEncoded).toStdString();
  // Qt 6.4 names the requesting origin, not the frame: a request counts as
  // the top document's when it comes from the top document's origin. Frames
  // of other origins differ by origin; a frame of the service's own origin
  // is part of the service.
  request.top_document = origin.isValid() && page.url().isValid() &&
                         origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) ==
                             page.url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                 QUrl::RemoveUserInfo);
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture: request.microphone = true; break;
    case QWebEnginePage::MediaVideoCapture: request.camera = true; break;
    case QWebEnginePage::MediaAudioVideoCapture:
      request.microphone = true;
      request.camera = true;
      break;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: request.screen = true; break;
    default: request.other = true; break;
  }
  return request;
}

}  // namespace

void answer_feature_requests(QWebEnginePage* page, std::shared_ptr<MediaPermissions> permissions) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, permissions](const QUrl& origin, QWebEnginePage::Feature feature) {
                     QPointer<QWebEnginePage> alive(page);
                     permissions->request(request_for(*page, origin, feature), [alive, origin, feature](bool granted) {
                       // Never saved: the next run asks the rules again.
                       if (alive) {
                         alive->setFeaturePermission(origin, feature,
                                                     granted ? QWebEnginePage::PermissionGrantedByUser
                                                             : QWebEnginePage::PermissionDeniedByUser);
                       }
                     });
                   });
}

}  // namespace platform::qt
