#include "web_profile.hpp"

#include <QCoreApplication>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <iostream>
#include <map>

#include "../posix/xdg_dirs.hpp"

namespace platform::qt {
namespace {

QString text_of(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void refuse_downloads(QWebEngineProfile* profile) {
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
    // The window shows the service and nothing else; a file it offers is
    // not saved anywhere. The address may carry a secret: only its origin.
    std::cerr << "download refused: the window does not save files (from "
              << download->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                          QUrl::RemoveUserInfo)
                     .toString()
                     .toStdString()
              << ")\n";
    download->cancel();
  });
}

}  // namespace

Result<QWebEngineProfile*> web_profile_for(const std::string& identifier) {
  // Two profiles over one data folder would fight over its databases.
  static std::map<std::string, QWebEngineProfile*> profiles;
  if (auto it = profiles.find(identifier); it != profiles.end()) return it->second;

  auto data = posix::app_folder(posix::xdg_data_home(), identifier);
  if (!data) return std::unexpected(data.error());
  auto cache = posix::app_folder(posix::xdg_cache_home(), identifier);
  if (!cache) return std::unexpected(cache.error());

  // A named profile is a disk profile; the folders are set before any page
  // uses it, so nothing is ever written to Qt's default places.
  auto* profile = new QWebEngineProfile(QString::fromStdString(identifier), QCoreApplication::instance());
  profile->setPersistentStoragePath(text_of(*data));
  profile->setCachePath(text_of(*cache));
  profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  QWebEngineSettings* settings = profile->settings();
  // The window shows its own page for a failed load (load_retry.hpp).
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  // A voice room plays what others say as soon as it joins, as WebKitGTK lets it.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  refuse_downloads(profile);
  profiles.emplace(identifier, profile);
  return profile;
}

}  // namespace platform::qt
