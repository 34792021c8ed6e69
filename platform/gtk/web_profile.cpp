/*
 * Builds one WebKit context per identifier and keeps it in a map, so later calls get the same
 * context with its cookies and caches. Folders come first, then the data manager and cookie
 * storage, then the context, which gets the page load guard and the download refusal before anyone
 * can create a view on it.
 */
#include "web_profile.hpp"

#include <iostream>
#include <map>

#include "../posix/xdg_dirs.hpp"
#include "page_load_guard.hpp"

namespace platform::gtk {
namespace {

// The service offers nothing to download: whatever a page starts is stopped
// before a file is written anywhere.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  webkit_download_cancel(download);
  std::cerr << "download refused: " << (uri ? uri : "(no address)") << "\n";
}

}  // namespace

Result<WebKitWebContext*> web_context_for(const std::string& identifier) {
  // Two contexts over one data folder would fight over its databases.
  static std::map<std::string, WebKitWebContext*> contexts;
  // Only finished contexts are stored, so a call that failed is tried afresh next time.
  if (auto it = contexts.find(identifier); it != contexts.end()) return it->second;

  auto data = posix::app_folder(posix::xdg_data_home(), identifier);
  if (!data) return std::unexpected(data.error());
  auto cache = posix::app_folder(posix::xdg_cache_home(), identifier);
  if (!cache) return std::unexpected(cache.error());

  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data->c_str(), "base-cache-directory", cache->c_str(), nullptr);
  if (!manager) return failure("cannot create the web view data manager");
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
  const std::string cookie_file = (*data / "cookies.sqlite").string();
  // Without a storage file WebKit keeps cookies in memory only, and they would be lost at exit.
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  if (!context) return failure("cannot create the web view context");
  install_page_load_guard(context);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  // The map keeps the creation reference and never drops it, so callers borrow the pointer.
  contexts.emplace(identifier, context);
  return context;
}

}  // namespace platform::gtk
