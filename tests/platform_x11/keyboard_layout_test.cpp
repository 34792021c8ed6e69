// The listener's key codes under real keyboard layouts, switched while it
// runs: the codes Windows gives the same physical keys, and never one code
// for two keys (a binding of one would make the other talk too).
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.hpp"
#include "x_session.hpp"

namespace {

using platform::input::Event;
using x_session::eventually;

// The main block and the function keys, by XKB position.
const std::vector<std::string> kPositions = [] {
  std::vector<std::string> names{"TLDE", "BKSL", "LSGT"};
  auto row = [&](const char* prefix, int count) {
    for (int i = 1; i <= count; ++i) names.push_back(prefix + std::string(i < 10 ? "0" : "") + std::to_string(i));
  };
  row("AE", 12);
  row("AD", 12);
  row("AC", 11);
  row("AB", 10);
  row("FK", 24);
  return names;
}();

struct Row {
  const char* position;
  const char* what;
  std::uint32_t vk;
};
struct Layout {
  const char* name;
  std::vector<Row> rows;
};

const Layout kLayouts[] = {
    {"us",
     {{"AC01", "a", 0x41}, {"AE01", "1", 0x31}, {"AD11", "[", 0xDB}, {"AC10", ";", 0xBA}, {"FK12", "F12", 0x7B},
      {"FK13", "F13 (X: XF86Tools)", 0x7C}, {"FK18", "F18", 0x81}, {"FK24", "F24", 0x87}}},
    // Latin layouts by their letters.
    {"de",
     {{"AB01", "y", 0x59}, {"AD06", "z", 0x5A}, {"AD11", "ü", 0xBA}, {"AC10", "ö", 0xC0}, {"AC11", "ä", 0xDE},
      {"AE11", "ß", 0xDB}, {"AB10", "-", 0xBD}, {"AD12", "+", 0xBB}, {"FK13", "F13", 0x7C}}},
    {"fr",
     {{"AD01", "a", 0x41}, {"AC01", "q", 0x51}, {"AD02", "z", 0x5A}, {"AC10", "m", 0x4D}, {"AE01", "& (1)", 0x31},
      {"AE10", "à (0)", 0x30}, {"AC11", "ù", 0xC0}, {"AB07", ",", 0xBC}}},
    // Others by position, as the US layout's codes.
    {"ru",
     {{"AC01", "ф", 0x41}, {"AD01", "й", 0x51}, {"AB07", "ь", 0x4D}, {"AD11", "х", 0xDB}, {"AC10", "ж", 0xBA},
      {"AB09", "ю", 0xBE}, {"AB10", ".", 0xBF}, {"TLDE", "ё", 0xC0}, {"AE01", "1", 0x31}, {"FK13", "F13", 0x7C}}},
};

TEST(KeyboardLayouts, KeysGetTheCodesWindowsGivesThemAndNoneShareOne) {
  x_session::XServer server;
  std::mutex mutex;
  std::vector<std::uint32_t> presses;
  bool moved = false;
  std::optional<platform::Error> ended;
  std::thread listener([&] {
    platform::Error error = platform::input::listen([&](const Event& e) {
      std::lock_guard lock(mutex);
      if (e.kind == Event::Kind::KeyPress) presses.push_back(e.vk);
      if (e.kind == Event::Kind::MouseMove) moved = true;
    });
    std::lock_guard lock(mutex);
    ended = error;
  });
  // The listener ends with the server, however the test ends.
  struct Join {
    x_session::XServer& server;
    std::thread& thread;
    ~Join() {
      server.kill();
      thread.join();
    }
  } join{server, listener};
  auto locked = [&](auto read) {
    std::lock_guard lock(mutex);
    return read();
  };
  int step = 1;
  ASSERT_TRUE(eventually([&] {
    step = -step;
    x_session::xdotool({"mousemove_relative", "--", std::to_string(step), std::to_string(step)});
    return locked([&] { return moved || ended.has_value(); });
  }));

  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(std::string("layout ") + layout.name);
    // The listener follows the switch: the server tells it before any key
    // pressed after setxkbmap has finished.
    ASSERT_EQ(x_session::run({"setxkbmap", "-rules", "evdev", "-model", "pc105", "-layout", layout.name}), 0);
    locked([&] {
      presses.clear();
      return 0;
    });
    x_session::tap_key_positions(kPositions);
    ASSERT_TRUE(eventually([&] { return locked([&] { return presses.size() >= kPositions.size(); }); }));
    std::map<std::string, std::uint32_t> vk_at;
    locked([&] {
      for (std::size_t i = 0; i < kPositions.size(); ++i) vk_at[kPositions[i]] = presses[i];
      return 0;
    });
    for (const Row& row : layout.rows)
      EXPECT_EQ(x_session::hex(vk_at[row.position]), x_session::hex(row.vk)) << row.position << " " << row.what;
    std::map<std::uint32_t, std::string> owner;
    for (const auto& [position, vk] : vk_at) {
      auto [it, fresh] = owner.emplace(vk, position);
      EXPECT_TRUE(fresh) << position << " and " << it->second << " share " << x_session::hex(vk);
    }
  }
}

}  // namespace
