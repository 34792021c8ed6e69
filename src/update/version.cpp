#include "update/version.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "text/trim.hpp"

namespace update {
namespace {

// The part's leading digits as a number; nullopt when they do not fit.
std::optional<std::uint64_t> leading_number(std::string_view part) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') break;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::optional<std::uint64_t>> version_parts(std::string_view text) {
  std::string_view rest = text::trim(text);
  while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  std::vector<std::optional<std::uint64_t>> parts;
  for (;;) {
    std::size_t dot = rest.find('.');
    parts.push_back(leading_number(rest.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

std::vector<std::uint64_t> parse_version(std::string_view text) {
  std::vector<std::uint64_t> parts;
  for (const auto& part : version_parts(text)) parts.push_back(part.value_or(0));
  return parts;
}

bool version_fits(std::string_view text) {
  for (const auto& part : version_parts(text)) {
    if (!part) return false;
  }
  return true;
}

bool is_newer(std::string_view candidate, std::string_view current) {
  auto a = parse_version(candidate);
  auto b = parse_version(current);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::uint64_t x = i < a.size() ? a[i] : 0;
    std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace update
