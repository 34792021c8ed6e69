#include "document_script.hpp"

#include <nlohmann/json.hpp>

#include "../common/invoke_bridge.hpp"

namespace platform::win32 {

std::string document_script(std::string_view initialization_script) {
  std::string script = "if (window === window.top) {\n";
  script += invoke_bridge_script(kWebView2Poster);
  script += "\n";
  // Taken before the page's scripts run, so the page cannot reroute it; the
  // engine fires `navigate` only for what this document or one of its
  // origin starts, never for a frame of another origin.
  script += "(function () { var post = ";
  script += kWebView2Poster;
  script += "; var n = window.navigation; if (!post || !n) return;"
            " n.addEventListener('navigate', function (e) {"
            " if (!e.destination.sameDocument) post(";
  script += nlohmann::json(std::string(kNavigationNotice)).dump();
  script += " + e.destination.url); }); })();\n";
  script += initialization_script;
  script += "\n}\n";
  return script;
}

}  // namespace platform::win32
