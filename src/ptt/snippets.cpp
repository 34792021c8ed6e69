#include "ptt/snippets.hpp"

#include <nlohmann/json.hpp>

namespace ptt::snippets {

std::string string_literal(std::string_view text) {
  // ASCII-only output: line breaks, U+2028/U+2029 and quotes all become
  // escapes. Bytes that are not UTF-8 become U+FFFD instead of failing.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string bound(std::string_view binding, std::string_view label) {
  return "window.__nuvraPtt && window.__nuvraPtt.onCapture && window.__nuvraPtt.onCapture({state:'bound',binding:" +
         string_literal(binding) + ",label:" + string_literal(label) + "});";
}

std::string capture_error(std::string_view message) {
  return "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
         "window.__nuvraPtt.onCapture({state:'capturing',error:" +
         string_literal(message) + "});";
}

}  // namespace ptt::snippets
