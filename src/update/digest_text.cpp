/*
 * Trims the text, then lower-cases by plain ASCII range, so no locale affects the letters.
 */
#include "update/digest_text.hpp"

#include "text/trim.hpp"

namespace update {

std::string normalized_digest(std::string_view text) {
  std::string out(text::trim(text));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace update
