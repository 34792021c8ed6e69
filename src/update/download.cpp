#include "update/download.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "net/http_client.hpp"
#include "update/download_progress.hpp"
#include "update/os_error.hpp"
#include "update/owned_handles.hpp"

namespace update {
namespace {

constexpr std::size_t BLOCK = 64 * 1024;
constexpr std::chrono::seconds ARCHIVE_TIME_LIMIT{600};

}  // namespace

platform::Result<> download_archive(const std::string& url, const std::filesystem::path& file,
                                    const std::function<void(unsigned percent)>& on_progress) {
  OwnedFile out;
  std::optional<DownloadProgress> progress;
  std::optional<platform::Error> local_error;
  std::uint64_t downloaded = 0;

  // The archive file is created once the server has answered with success.
  auto on_head = [&](const net::Head& head) {
    progress.emplace(parse_total_size(head.content_length));
    errno = 0;
    out.reset(std::fopen(file.string().c_str(), "wb"));
    if (!out) {
      local_error = platform::Error{os_error_text(errno)};
      return;
    }
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
  };
  auto write_block = [&](std::string_view block) {
    errno = 0;
    if (std::fwrite(block.data(), 1, block.size(), out.get()) != block.size()) {
      local_error = platform::Error{os_error_text(errno ? errno : EIO)};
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

  net::Request request;
  request.url = url;
  request.time_limit = ARCHIVE_TIME_LIMIT;
  auto outcome = net::fetch_streamed(request, on_head, on_block);
  if (local_error) return std::unexpected(*local_error);
  if (!outcome) return platform::failure(outcome.error().message);
  if (!out) {
    // A successful answer always brings its head; be safe all the same.
    return platform::failure("the archive request ended without an answer");
  }
  if (std::fclose(out.release()) != 0) return platform::failure(os_error_text(errno));
  return {};
}

}  // namespace update
