#pragma once
// The basic URL parser: the state machine that turns input text, optionally
// against a base URL, into the URL record held by `Url`.
#include <expected>
#include <string_view>

#include "url/url.hpp"

namespace url {

class Parser {
 public:
  static std::expected<Url, ParseError> parse(std::string_view input, const Url* base);

  static bool is_special_scheme(std::string_view scheme);
};

}  // namespace url
