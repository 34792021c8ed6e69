#include "update/archive_size_limit.hpp"

#include <limits>

namespace update {
namespace {

constexpr std::uint64_t kPerFileOverhead = 64 * 1024;
constexpr std::uint64_t kFixedOverhead = 1024 * 1024;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::uint64_t archive_size_limit(const std::vector<ManifestFile>& files) {
  std::uint64_t limit = kFixedOverhead;
  for (const ManifestFile& f : files) {
    limit = saturating_add(limit, f.size);
    limit = saturating_add(limit, f.size / 1024 + 1);
    limit = saturating_add(limit, kPerFileOverhead);
  }
  return limit;
}

}  // namespace update
