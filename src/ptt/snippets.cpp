#include "ptt/snippets.hpp"

namespace ptt::snippets {

std::string escape(std::string_view text) {
  // One pass gives the same text as doubling backslashes first and then
  // escaping apostrophes.
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\' || c == '\'') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string bound(std::string_view binding, std::string_view label) {
  return "window.__nuvraPtt && window.__nuvraPtt.onCapture && window.__nuvraPtt.onCapture({state:'bound',binding:'" +
         escape(binding) + "',label:'" + escape(label) + "'});";
}

std::string capture_error(std::string_view message) {
  return "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
         "window.__nuvraPtt.onCapture({state:'capturing',error:'" +
         escape(message) + "'});";
}

}  // namespace ptt::snippets
