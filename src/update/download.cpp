#include "update/download.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <optional>

#include "net/http_client.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "update/download_progress.hpp"
#include "update/exception_text.hpp"

namespace update {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::chrono::seconds kArchiveTimeLimit{600};

// Says where the disk ran out of space, or what else refused the bytes.
platform::Error write_error(const std::filesystem::path& file, const platform::Error& error) {
  return platform::Error{"cannot write the update archive in '" + platform::path_text(file.parent_path()) +
                         "': " + error.message};
}

std::string too_large(std::uint64_t size_limit) {
  return "the update archive is larger than its listed files allow (" + std::to_string(size_limit) + " bytes)";
}

}  // namespace

platform::Result<> download_archive(const std::string& url, const std::filesystem::path& file,
                                    const std::function<void(unsigned percent)>& on_progress,
                                    std::uint64_t size_limit) {
  platform::File out;
  std::optional<DownloadProgress> progress;
  std::optional<platform::Error> local_error;
  std::uint64_t downloaded = 0;

  // The archive file is created once the server has answered with success.
  auto on_head = [&](const net::Head& head) {
    const std::uint64_t total = parse_total_size(head.content_length);
    if (total > size_limit) {
      local_error = platform::Error{too_large(size_limit) + ": the server announced " + std::to_string(total)};
      return;
    }
    progress.emplace(total);
    auto created = platform::create_new_file(file);
    if (!created) {
      local_error = created.error();
      return;
    }
    out = std::move(*created);
  };
  auto write_block = [&](std::string_view block) {
    if (block.size() > size_limit - downloaded) {
      local_error = platform::Error{too_large(size_limit)};
      return false;
    }
    if (auto written = out.write(block); !written) {
      local_error = write_error(file, written.error());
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
      std::string_view block = data.substr(0, kBlock);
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
  request.time_limit = kArchiveTimeLimit;
  auto outcome = net::fetch_streamed(request, guarded_head, guarded_block);
  if (local_error) return std::unexpected(*local_error);
  if (!outcome) return platform::failure(outcome.error().message);
  if (!out.is_open()) {
    // A successful answer always brings its head; be safe all the same.
    return platform::failure("the archive request ended without an answer");
  }
  if (auto closed = out.close(); !closed) return std::unexpected(write_error(file, closed.error()));
  return {};
}

}  // namespace update
