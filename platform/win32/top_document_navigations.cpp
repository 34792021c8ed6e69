#include "top_document_navigations.hpp"

#include <algorithm>

namespace platform::win32 {

void TopDocumentNavigations::keep(std::deque<Entry>& entries, Entry entry) {
  if (entries.size() >= kKept) entries.pop_front();
  entries.push_back(std::move(entry));
}

std::optional<TopDocumentNavigations::Entry> TopDocumentNavigations::take(std::deque<Entry>& entries,
                                                                          const std::string& url,
                                                                          Clock::time_point now) {
  std::erase_if(entries, [now](const Entry& entry) { return now - entry.at > kFresh; });
  auto found = std::find_if(entries.begin(), entries.end(), [&url](const Entry& entry) { return entry.url == url; });
  if (found == entries.end()) return std::nullopt;
  Entry taken = std::move(*found);
  entries.erase(found);
  return taken;
}

void TopDocumentNavigations::announced(const std::string& url, Clock::time_point now) {
  keep(announced_, Entry{url, 0, now});
}

bool TopDocumentNavigations::is_own(const StartingNavigation& navigation, Clock::time_point now) {
  // The service's server chose where its own navigation goes next.
  if (navigation.redirected) {
    return navigation.id != 0 && std::find(own_ids_.begin(), own_ids_.end(), navigation.id) != own_ids_.end();
  }
  if (!take(announced_, navigation.url, now)) return false;
  if (navigation.id != 0) {
    if (own_ids_.size() >= kKept) own_ids_.pop_front();
    own_ids_.push_back(navigation.id);
  }
  return true;
}

void TopDocumentNavigations::stopped(const std::string& url, std::uint64_t user_activation, Clock::time_point now) {
  keep(stopped_, Entry{url, user_activation, now});
}

std::optional<std::uint64_t> TopDocumentNavigations::take_stopped(const std::string& url, Clock::time_point now) {
  auto taken = take(stopped_, url, now);
  if (!taken) return std::nullopt;
  return taken->user_activation;
}

}  // namespace platform::win32
