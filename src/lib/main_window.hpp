#pragma once
#include <expected>
#include <string>

#include "platform/app.hpp"
#include "url/url.hpp"

namespace lib {

// The address the main window opens: the base URL followed by "/parlora".
std::expected<url::Url, url::ParseError> main_url(const std::string& base_url);

// Creates and shows the main window on the service's page. Main thread only;
// AppState must be registered.
platform::Result<> create_main_window(const platform::AppHandle& app);

}  // namespace lib
