// The URL parser: a parsed URL's serialization parses again, to the same
// serialization. Input "relative\0base" parses the relative part against the
// base. The form-encoding reader and writer are held to the same rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "url/url.hpp"

namespace {

void check_reparses(const url::Url& parsed) {
  auto again = url::Url::parse(parsed.href());
  fuzz::check(again.has_value(), "a serialization does not parse");
  fuzz::check(again->href() == parsed.href(), "a serialization parses to another serialization");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view relative = input.substr(0, nul);

  if (nul == std::string_view::npos) {
    if (auto parsed = url::Url::parse(relative)) check_reparses(*parsed);
  } else if (auto base = url::Url::parse(input.substr(nul + 1))) {
    check_reparses(*base);
    if (auto parsed = url::Url::parse(relative, &*base)) check_reparses(*parsed);
  }

  const url::form::Pairs pairs = url::form::parse(relative);
  fuzz::check(url::form::parse(url::form::serialize(pairs)) == pairs,
              "form pairs change when written and read again");
  return 0;
}
