#pragma once
// Which top-level navigations the top document itself started. WebView2
// tells the host a navigation's address and whether a user action led to
// it, never who asked: a frame of another origin sending the top document
// somewhere looks the same as the page going there. The top document's own
// script says so instead, through the page's message channel
// (document_script.cpp): the engine fires its `navigate` event only for
// navigations the document itself or one of its origin starts. The notice
// and the engine's event may come in either order.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "web_view_port.hpp"

namespace platform::win32 {

class TopDocumentNavigations {
 public:
  using Clock = std::chrono::steady_clock;
  // A notice counts for so long; the engine's event follows within
  // milliseconds, unless the page keeps a "leave this page?" question open.
  static constexpr Clock::duration kFresh = std::chrono::seconds(10);
  // Kept at most, each: the oldest goes first.
  static constexpr std::size_t kKept = 16;

  // The top document said it navigates to `url` (or the program does).
  void announced(const std::string& url, Clock::time_point now = Clock::now());
  // True when `navigation` is one announced (taking the notice), or a
  // redirect of one that was.
  bool is_own(const StartingNavigation& navigation, Clock::time_point now = Clock::now());

  // A navigation not announced (yet) that was stopped: its notice may still
  // come.
  void stopped(const std::string& url, std::uint64_t user_activation, Clock::time_point now = Clock::now());
  // The stopped navigation to `url` whose notice came late: its user
  // activation; nullopt when none waits.
  std::optional<std::uint64_t> take_stopped(const std::string& url, Clock::time_point now = Clock::now());

 private:
  struct Entry {
    std::string url;
    std::uint64_t user_activation;
    Clock::time_point at;
  };
  static void keep(std::deque<Entry>& entries, Entry entry);
  static std::optional<Entry> take(std::deque<Entry>& entries, const std::string& url, Clock::time_point now);

  std::deque<Entry> announced_;
  std::deque<Entry> stopped_;
  std::deque<std::uint64_t> own_ids_;
};

}  // namespace platform::win32
