#include "web_profile.hpp"

#include <map>

#include "../posix/xdg_dirs.hpp"
#include "page_load_guard.hpp"

namespace platform::gtk {

Result<WebKitWebContext*> web_context_for(const std::string& identifier) {
  // Two contexts over one data folder would fight over its databases.
  static std::map<std::string, WebKitWebContext*> contexts;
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
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  if (!context) return failure("cannot create the web view context");
  install_page_load_guard(context);
  contexts.emplace(identifier, context);
  return context;
}

}  // namespace platform::gtk
