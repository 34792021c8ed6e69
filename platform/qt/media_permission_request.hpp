#pragma once
// The engine's feature requests of a page, answered by the window's media
// permissions (common/media_permission.hpp).
#include <memory>

class QWebEnginePage;

namespace platform {
class MediaPermissions;
}

namespace platform::qt {

// Main thread. Answers every featurePermissionRequested of `page` for as
// long as the page lives.
void answer_feature_requests(QWebEnginePage* page, std::shared_ptr<MediaPermissions> permissions);

}  // namespace platform::qt
