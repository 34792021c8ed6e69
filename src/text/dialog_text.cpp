#include "text/dialog_text.hpp"

#include "text/utf8.hpp"

namespace text {

std::string cut_for_dialog(std::string_view s, std::size_t limit, std::size_t line_limit) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (limit == 0 || line_limit == 0) return {};
  std::size_t kept_end = 0;  // byte end of the first limit - 1 code points
  std::size_t count = 0, line_feeds = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (count == limit) return std::string(s.substr(0, kept_end)).append(kEllipsis);
    if (s[i] == '\n' && ++line_feeds == line_limit && i + 1 < s.size())
      return std::string(s.substr(0, i)).append(kEllipsis);
    i += decode_utf8_at(s, i).length;
    ++count;
    if (count == limit - 1) kept_end = i;
  }
  return std::string(s);
}

}  // namespace text
