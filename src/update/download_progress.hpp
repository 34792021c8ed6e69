#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace update {

// The "Content-Length" value as an unsigned 64-bit decimal number (a
// leading "+" allowed); 0, meaning unknown, when missing or unparsable.
std::uint64_t parse_total_size(std::optional<std::string_view> content_length);

// Decides which download percentages reach the progress box: a report at
// least every 5 points, and after every block once the stated total is
// reached. Nothing with an unknown total.
class DownloadProgress {
 public:
  explicit DownloadProgress(std::uint64_t total) : total_(total) {}
  // After a block, with the bytes downloaded so far: the percentage to
  // show, if one is due.
  std::optional<unsigned> after_block(std::uint64_t downloaded);

 private:
  std::uint64_t total_;
  unsigned last_reported_ = 0;
};

}  // namespace update
