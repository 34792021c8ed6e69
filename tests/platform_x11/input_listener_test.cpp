/*
 * Runs the input listener against a private X server, drives it with synthetic keys, clicks and
 * motion, and compares the events it reports. A fixture thread stays inside `listen()` while its
 * callback appends to a list under a mutex; the test thread injects input, polls until enough
 * events have arrived, then compares the whole list as text. Ending the server is what makes
 * `listen()` return, so teardown has to do that before it joins the thread. The last test needs no
 * server and calls `listen()` directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/input.hpp"
#include "x_session.hpp"

namespace {

using platform::input::Event;
using Kind = Event::Kind;
using Button = Event::Button;
using x_session::eventually;
using x_session::xdotool;

// Turns an event into the text the tests compare and print. A button number appears only for
// `Button::Other`, so side button 2 pressed reads "button press other 2" and a left press just
// "button press left". The `names` array is indexed by the enum's value and must stay in the order
// of its enumerators.
std::string describe(const Event& e) {
  switch (e.kind) {
    case Kind::KeyPress: return "key press " + x_session::hex(e.vk);
    case Kind::KeyRelease: return "key release " + x_session::hex(e.vk);
    case Kind::ButtonPress:
    case Kind::ButtonRelease: {
      const char* names[] = {"left", "right", "middle", "other"};
      return std::string("button ") + (e.kind == Kind::ButtonPress ? "press " : "release ") +
             names[static_cast<int>(e.button)] +
             (e.button == Button::Other ? " " + std::to_string(e.button_number) : "");
    }
    case Kind::MouseMove: return "move";
    case Kind::Wheel: return "wheel";
  }
  return "?";
}

Event key(Kind kind, std::uint32_t vk) { return Event{kind, vk}; }
Event button(Kind kind, Button b, std::uint32_t number = 0) { return Event{kind, 0, b, number}; }

// Runs the listener on a thread of its own against a private X server.
class Listener : public testing::Test {
 protected:
  void SetUp() override {
    // `listen()` returns only with an error, so it needs a thread of its own; storing that error
    // is what makes `finished()` true.
    thread_ = std::thread([this] {
      platform::Error error = platform::input::listen([this](const Event& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
      });
      std::lock_guard lock(mutex_);
      result_ = error;
    });
    // The listener is ready once it sees the pointer move. (An absolute
    // xdotool mousemove warps the pointer, which is no device motion.)
    int step = 1;
    // The step flips between -1 and 1, so repeated tries do not make the pointer drift.
    // `finished()` ends the polling early if the listener gave up, and "--" keeps xdotool from
    // taking -1 for an option.
    ASSERT_TRUE(eventually([&] {
      step = -step;
      xdotool({"mousemove_relative", "--", std::to_string(step), std::to_string(step)});
      return !filtered({Kind::MouseMove}).empty() || finished();
    }));
    // The message is evaluated only if the assertion fails, when `result_` is set and its one
    // write is over.
    ASSERT_FALSE(finished()) << result_->message;
    // Drops the probing motions, so a test starts with an empty list.
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  void TearDown() override {
    server_.kill();
    // A test may have joined the thread already. A thread still joinable when destroyed would
    // terminate the process.
    if (thread_.joinable()) thread_.join();
  }

  // The events of these kinds, in order, as text.
  std::vector<std::string> filtered(std::initializer_list<Kind> kinds) {
    // The mutex is not recursive: callers of this and of `finished()` must not hold it.
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Event& e : events_)
      if (std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end()) out.push_back(describe(e));
    return out;
  }

  std::vector<std::string> keys() { return filtered({Kind::KeyPress, Kind::KeyRelease}); }
  std::vector<std::string> buttons() { return filtered({Kind::ButtonPress, Kind::ButtonRelease, Kind::Wheel}); }

  bool finished() {
    std::lock_guard lock(mutex_);
    return result_.has_value();
  }

  static std::vector<std::string> texts(std::initializer_list<Event> events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(describe(e));
    return out;
  }

  x_session::XServer server_;
  std::thread thread_;
  // Guards `events_` and `result_`, which the listener thread writes and the test thread reads.
  std::mutex mutex_;
  std::vector<Event> events_;
  std::optional<platform::Error> result_;
};

TEST_F(Listener, ReportsKeyPressAndReleaseWithWindowsVirtualKeys) {
  struct KeyCase {
    const char* keysym;
    std::uint32_t vk;
  };
  // Letters and digits use their uppercase ASCII codes ("a" is 0x41), while Shift and Control are
  // reported by side: 0xA0 for the left Shift, 0xA3 for the right Control.
  const KeyCase cases[] = {{"F8", 0x77},      {"a", 0x41},         {"5", 0x35},     {"Return", 0x0D},
                           {"Shift_L", 0xA0}, {"Control_R", 0xA3}, {"Super_L", 0x5B}, {"semicolon", 0xBA},
                           {"less", 0xE2},    {"Pause", 0x13},     {"Right", 0x27}};
  std::vector<std::string> keysyms;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    keysyms.push_back(c.keysym);
    expected.push_back(describe(key(Kind::KeyPress, c.vk)));
    expected.push_back(describe(key(Kind::KeyRelease, c.vk)));
  }
  x_session::send_keys(keysyms);
  // Waits only for the count; the comparison after it catches wrong, reordered or surplus events.
  ASSERT_TRUE(eventually([&] { return keys().size() >= expected.size(); })) << testing::PrintToString(keys());
  EXPECT_EQ(keys(), expected);
}

TEST_F(Listener, ReportsKeysTypedWithXdotool) {
  xdotool({"key", "F8", "key", "x"});
  const std::vector<std::string> expected{"key press 0x77", "key release 0x77", "key press 0x58", "key release 0x58"};
  ASSERT_TRUE(eventually([&] { return keys().size() >= expected.size(); })) << testing::PrintToString(keys());
  EXPECT_EQ(keys(), expected);
}

TEST_F(Listener, ReportsButtonsInWindowsTerms) {
  xdotool({"click", "1", "click", "2", "click", "3", "click", "8", "click", "9", "click", "10", "click", "4", "click",
           "5"});
  // X counts 2 as middle and 3 as right. Buttons from 8 on become Other with 7 subtracted, so 10
  // is Other 3. Buttons 4 and 5 are the wheel: one event per click, with no release.
  auto expected = texts({
      button(Kind::ButtonPress, Button::Left), button(Kind::ButtonRelease, Button::Left),
      button(Kind::ButtonPress, Button::Middle), button(Kind::ButtonRelease, Button::Middle),
      button(Kind::ButtonPress, Button::Right), button(Kind::ButtonRelease, Button::Right),
      button(Kind::ButtonPress, Button::Other, 1), button(Kind::ButtonRelease, Button::Other, 1),
      button(Kind::ButtonPress, Button::Other, 2), button(Kind::ButtonRelease, Button::Other, 2),
      button(Kind::ButtonPress, Button::Other, 3), button(Kind::ButtonRelease, Button::Other, 3),
      Event{Kind::Wheel}, Event{Kind::Wheel},
  });
  ASSERT_TRUE(eventually([&] { return buttons().size() >= expected.size(); })) << testing::PrintToString(buttons());
  EXPECT_EQ(buttons(), expected);
}

// A left-handed map and swapped side buttons: the buttons the user sees.
TEST_F(Listener, NumbersButtonsAfterThePointerMap) {
  // Entry n of the map is the logical number of physical button n: physical 1 becomes 3, the right
  // button, and physical 8 becomes 9, which is Other 2.
  x_session::ScopedPointerMap swapped({3, 2, 1, 4, 5, 6, 7, 9, 8});
  xdotool({"click", "1", "click", "8", "click", "9"});
  auto expected = texts({
      button(Kind::ButtonPress, Button::Right), button(Kind::ButtonRelease, Button::Right),
      button(Kind::ButtonPress, Button::Other, 2), button(Kind::ButtonRelease, Button::Other, 2),
      button(Kind::ButtonPress, Button::Other, 1), button(Kind::ButtonRelease, Button::Other, 1),
  });
  ASSERT_TRUE(eventually([&] { return buttons().size() >= expected.size(); })) << testing::PrintToString(buttons());
  EXPECT_EQ(buttons(), expected);
}

TEST_F(Listener, ReportsPointerMotion) {
  xdotool({"mousemove_relative", "--", "30", "20", "mousemove_relative", "--", "-10", "5"});
  EXPECT_TRUE(eventually([&] { return filtered({Kind::MouseMove}).size() >= 2; }));
}

TEST_F(Listener, KeypadKeysFollowNumLock) {
  // Xvfb starts with Num Lock off. The keypad keys are sent by keycode, so
  // only the lock state changes what they mean.
  x_session::send_keys({"KP_End", "KP_Delete", "KP_Begin", "Num_Lock", "KP_End", "KP_Delete", "KP_Insert", "KP_Home",
                        "KP_Add", "Num_Lock", "KP_End"});
  std::vector<std::string> expected;
  // KP_End is End (0x23) until Num Lock (0x90) is tapped, then numpad 1 (0x61), and End again
  // after the second tap. KP_Add is 0x6B.
  for (std::uint32_t vk : {0x23u, 0x2Eu, 0x0Cu, 0x90u, 0x61u, 0x6Eu, 0x60u, 0x67u, 0x6Bu, 0x90u, 0x23u}) {
    expected.push_back(describe(key(Kind::KeyPress, vk)));
    expected.push_back(describe(key(Kind::KeyRelease, vk)));
  }
  ASSERT_TRUE(eventually([&] { return keys().size() >= expected.size(); })) << testing::PrintToString(keys());
  EXPECT_EQ(keys(), expected);
}

// A key let go after its meaning changed is released as what it was pressed
// as: the binding its press started must end.
TEST_F(Listener, ReleasesAKeyAsItsPressWhateverChangedWhileItWasHeld) {
  struct Change {
    const char* name;
    const char* position;
    std::vector<std::string> change;  // a program to run, or {} to tap Num Lock
    std::uint32_t pressed, afterwards;
  };
  // AD01 is the key position that types Q on a US layout and A on a French one, hence 0x51 before
  // the first change and 0x41 after it.
  const Change changes[] = {
      {"layout", "AD01", {"setxkbmap", "-rules", "evdev", "-model", "pc105", "-layout", "fr"}, 0x51, 0x41},
      {"key map", "AD01", {"xmodmap", "-e", "keycode 24 = w W"}, 0x51, 0x57},
      // Xvfb starts with Num Lock off: keypad 5 is Clear, then 5.
      {"Num Lock", "KP5", {}, 0x0C, 0x65},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // Every case starts from the US layout, because the one before may have left another layout or
    // key map behind.
    ASSERT_EQ(x_session::run({"setxkbmap", "-rules", "evdev", "-model", "pc105", "-layout", "us"}), 0);
    {
      std::lock_guard lock(mutex_);
      events_.clear();
    }
    x_session::tap_key_positions({std::string("+") + c.position});
    // The press must have been reported before the meaning changes, or it could be read under the
    // new one.
    ASSERT_TRUE(eventually([&] { return keys().size() >= 1; }));
    if (c.change.empty()) x_session::tap_key_positions({"NMLK"});
    else ASSERT_EQ(x_session::run(c.change), 0);
    // Releases the held key, then taps it once more. With the French layout the release is still
    // 0x51 and the new tap is 0x41, so the change did take effect.
    x_session::tap_key_positions({std::string("-") + c.position, c.position});
    std::vector<std::string> expected{describe(key(Kind::KeyPress, c.pressed)),
                                      describe(key(Kind::KeyRelease, c.pressed)),
                                      describe(key(Kind::KeyPress, c.afterwards)),
                                      describe(key(Kind::KeyRelease, c.afterwards))};
    // The Num Lock tap happens while the key is held, so its two events belong between that key's
    // press and release.
    if (c.change.empty()) expected.insert(expected.begin() + 1, {"key press 0x90", "key release 0x90"});
    ASSERT_TRUE(eventually([&] { return keys().size() >= expected.size(); })) << testing::PrintToString(keys());
    EXPECT_EQ(keys(), expected);
    // A second tap turns Num Lock off again.
    if (c.change.empty()) x_session::tap_key_positions({"NMLK"});
  }
}

TEST_F(Listener, ReturnsAnErrorWhenTheConnectionIsLost) {
  server_.kill();
  ASSERT_TRUE(eventually([&] { return finished(); }));
  // Once the thread is joined nothing else touches `result_`, so it can be read without the lock.
  thread_.join();
  EXPECT_EQ(result_->message, "lost the connection to the X display \"" + server_.display_name() + "\"");
}

TEST(ListenerWithoutDisplay, ExplainsWhyItCannotListen) {
  struct DisplayCase {
    const char* display;
    const char* message;
  };
  const DisplayCase cases[] = {
      {"", "cannot open the X display: DISPLAY is not set"},
      {":no-such-display", "cannot open the X display \":no-such-display\""},
  };
  for (const auto& c : cases) {
    setenv("DISPLAY", c.display, 1);
    bool called = false;
    // Called on the test's own thread: with no display to open, `listen()` has to return by
    // itself, without having called back.
    platform::Error error = platform::input::listen([&](const Event&) { called = true; });
    EXPECT_EQ(error.message, c.message);
    EXPECT_FALSE(called);
  }
}

}  // namespace
