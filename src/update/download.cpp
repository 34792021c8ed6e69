#include "update/download.hpp"

#include <chrono>
#include <optional>

#include "net/http_client.hpp"
#include "platform/file.hpp"
#include "update/download_progress.hpp"
#include "update/exception_text.hpp"

namespace update {
namespace {

constexpr std::size_t BLOCK = 64 * 1024;
constexpr std::chrono::seconds ARCHIVE_TIME_LIMIT{600};

}  // namespace

platform::Result<> download_archive(const std::string& url, const std::filesystem::path& file,
                                    const std::function<void(unsigned percent)>& on_progress) {
  platform::File out;
  std::optional<DownloadProgress> progress;
  std::optional<platform::Error> local_error;
  std::uint64_t downloaded = 0;

  // The archive file is created once the server has answered with success.
  auto on_head = [&](const net::Head& head) {
    progress.emplace(parse_total_size(head.content_length));
    auto created = platform::create_new_file(file);
    if (!created) {
      local_error = created.error();
      return;
    }
    out = std::move(*created);
  };
  auto write_block = [&](std::string_view block) {
    if (auto written = out.write(block); !written) {
      local_error = written.error();
      return false;
    }
    downloaded += block.size();
    if (auto percent = progress->after_block(downloaded)) on_progress(*percent);
    return true;
  };
  auto on_block = [&](std::string_view data) {
    if (local_error) return false;
    // Hand over at most 64 KiB at a time, whatever the transport delivers.
    while (!data.empty()) {
      std::string_view block = data.substr(0, BLOCK);
      if (!write_block(block)) return false;
      data.remove_prefix(block.size());
    }
    return true;
  };
  // Both run inside the HTTP library's C code, which an exception must not
  // cross: it ends the transfer as an error instead.
  auto guarded_head = [&](const net::Head& head) noexcept {
    try {
      on_head(head);
    } catch (...) {
      local_error = platform::Error{current_exception_text()};
    }
  };
  auto guarded_block = [&](std::string_view data) noexcept {
    try {
      return on_block(data);
    } catch (...) {
      local_error = platform::Error{current_exception_text()};
      return false;
    }
  };

  net::Request request;
  request.url = url;
  request.time_limit = ARCHIVE_TIME_LIMIT;
  auto outcome = net::fetch_streamed(request, guarded_head, guarded_block);
  if (local_error) return std::unexpected(*local_error);
  if (!outcome) return platform::failure(outcome.error().message);
  if (!out.is_open()) {
    // A successful answer always brings its head; be safe all the same.
    return platform::failure("the archive request ended without an answer");
  }
  return out.close();
}

}  // namespace update
