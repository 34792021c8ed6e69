/*
 * Turns a Content-Length value and a running byte count into percentages worth showing. The parsed
 * total, with 0 for unknown, is what DownloadProgress divides by, so an unreadable header simply
 * silences the reports.
 */
#include "update/download_progress.hpp"

#include <algorithm>
#include <limits>

namespace update {

std::uint64_t parse_total_size(std::optional<std::string_view> content_length) {
  if (!content_length) return 0;
  std::string_view s = *content_length;
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying: after 1844674407370955161 a digit 5 still fits, while a 6 would
    // overflow and gives 0.
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// downloaded * 100 / total without overflowing 64 bits.
std::uint64_t raw_percent(std::uint64_t downloaded, std::uint64_t total) {
  // Splits off whole multiples first, so 500 of 200 is 2 * 100 + 50. `total` must not be 0.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t whole = downloaded / total;
  if (whole >= kMax / 100) return kMax;
  std::uint64_t rest = downloaded % total;
  std::uint64_t part = rest <= kMax / 100 ? rest * 100 / total
                                          : static_cast<std::uint64_t>(static_cast<long double>(rest) * 100 / total);
  return whole * 100 + part;
}

}  // namespace

std::optional<unsigned> DownloadProgress::after_block(std::uint64_t downloaded) {
  if (total_ == 0) return std::nullopt;
  std::uint64_t raw = raw_percent(downloaded, total_);
  auto shown = static_cast<unsigned>(std::min<std::uint64_t>(raw, 100));
  // After a report of 5, 9 stays silent and 10 is due.
  if (raw >= 100 || shown >= last_reported_ + 5) {
    last_reported_ = shown;
    return shown;
  }
  return std::nullopt;
}

}  // namespace update
