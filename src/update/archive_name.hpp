#pragma once
#include <string>
#include <string_view>

namespace update {

// "nuvra-voice-update-" + the version with every character other than
// A-Z, a-z, 0-9, "-" and "." replaced by one "_" + ".zip".
std::string archive_file_name(std::string_view version);

}  // namespace update
