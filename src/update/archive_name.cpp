#include "update/archive_name.hpp"

namespace update {

std::string archive_file_name(std::string_view version) {
  std::string out = "nuvra-voice-update-";
  for (std::size_t i = 0; i < version.size(); ++i) {
    auto c = static_cast<unsigned char>(version[i]);
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (kept) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('_');
    // One underscore per character: skip the continuation bytes of a UTF-8 sequence.
    while (i + 1 < version.size() && (static_cast<unsigned char>(version[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out + ".zip";
}

}  // namespace update
