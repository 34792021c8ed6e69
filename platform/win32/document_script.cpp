#include "document_script.hpp"

#include "../common/invoke_bridge.hpp"

namespace platform::win32 {

std::string document_script(std::string_view initialization_script) {
  std::string script = "if (window === window.top) {\n";
  script += invoke_bridge_script(kWebView2Poster);
  script += "\n";
  script += initialization_script;
  script += "\n}\n";
  return script;
}

}  // namespace platform::win32
