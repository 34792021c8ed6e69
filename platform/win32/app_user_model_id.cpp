#include "app_user_model_id.hpp"

#include <shobjidl.h>

#include <iostream>

#include "support/error_text.hpp"
#include "support/wide_text.hpp"

namespace platform::win32 {

void set_app_user_model_id(std::string_view identifier) {
  if (identifier.empty()) return;
  HRESULT hr = SetCurrentProcessExplicitAppUserModelID(to_wide(identifier).c_str());
  if (FAILED(hr)) std::cerr << "cannot set the application user model id: " << hresult_text(hr) << '\n';
}

}  // namespace platform::win32
