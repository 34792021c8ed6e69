/*
 * Cuts a stored entry name at both kinds of slash, refuses one that could lead outside its
 * starting folder, and returns only the last component. Callers must tell two answers apart:
 * nullopt is a refused path, an empty string an accepted one without a usable name.
 */
#include "update/enclosed_name.hpp"

#include <vector>

#include "text/utf8.hpp"

namespace update {
namespace {

bool is_drive_prefix(std::string_view first) {
  return first.size() >= 2 && first[1] == ':' &&
         ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'));
}

}  // namespace

std::optional<std::string> enclosed_file_name(std::string_view stored) {
  if (stored.find('\0') != std::string_view::npos) return std::nullopt;
  if (!stored.empty() && (stored.front() == '/' || stored.front() == '\\')) return std::nullopt;

  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last component is closed too; "a//./b" yields just a
  // and b.
  for (std::size_t i = 0; i <= stored.size(); ++i) {
    if (i == stored.size() || stored[i] == '/' || stored[i] == '\\') {
      std::string_view part = stored.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  if (!parts.empty() && is_drive_prefix(parts.front())) return std::nullopt;
  // Further in, a colon still makes Windows read a drive ("a/C:x" joined to
  // the staging folder is C:x, outside it) or a file's hidden stream.
  for (std::string_view part : parts) {
    if (part.find(':') != std::string_view::npos) return std::nullopt;
  }

  // "a/../b" goes 1, 0, 1 and passes; "a/../../b" would drop below 0 and is refused.
  std::size_t depth = 0;
  for (std::string_view part : parts) {
    if (part == "..") {
      if (depth == 0) return std::nullopt;
      --depth;
    } else {
      ++depth;
    }
  }
  if (parts.empty() || parts.back() == "..") return std::string();
  std::string_view last = parts.back();
  return text::is_valid_utf8(last) ? std::string(last) : std::string();
}

}  // namespace update
