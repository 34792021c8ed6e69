#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace update {

// Streams `url` into `file`, a new file (an existing name, a link included,
// is refused), in blocks of at most
// 64 KiB within a 600-second limit for the whole exchange. `on_progress`
// gets the percentages DownloadProgress lets through. An answer that
// announces more than `size_limit` bytes, or brings more, ends the download
// with an error as soon as that is known. A write error names the folder.
platform::Result<> download_archive(const std::string& url, const std::filesystem::path& file,
                                    const std::function<void(unsigned percent)>& on_progress,
                                    std::uint64_t size_limit = UINT64_MAX);

}  // namespace update
