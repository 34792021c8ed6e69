/*
 * Shows real message boxes from a second thread, since the call blocks until the box is dismissed.
 * Meanwhile the test thread finds the box by its title, reads its contents and presses a button,
 * and joining the thread shows that the call returned.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "message_box_style.hpp"
#include "platform/dialog.hpp"
#include "win32_test_support.hpp"

namespace {

using platform::MessageKind;

TEST(MessageBoxes, StyleValues) {
  EXPECT_EQ(platform::win32::message_box_style(MessageKind::Error), 0x50010u);
  EXPECT_EQ(platform::win32::message_box_style(MessageKind::Info), 0x50040u);
  EXPECT_EQ(platform::win32::message_box_style(MessageKind::Warning), 0x50030u);
  EXPECT_EQ(platform::win32::kQuestionBoxStyle, 0x50024u);
}

TEST(MessageBoxes, ShowsTitleAndTextAboveOtherWindowsAndReturnsOnOk) {
  struct Case {
    MessageKind kind;
    std::string title;
    std::wstring wide_title;
  };
  const Case cases[] = {
      {MessageKind::Error, "Update check failed", L"Update check failed"},
      {MessageKind::Info, "No update available \xE2\x80\xA6", L"No update available \u2026"},
  };
  for (const auto& c : cases) {
    // The thread borrows the loop's case by reference, so it must be joined before the iteration
    // ends. The text goes in as UTF-8 and is compared as UTF-16, which also covers the conversion
    // of the accented letter.
    std::thread shower([&] { platform::show_message(c.kind, c.title, "line one\nsecond \xC3\xA9 line"); });
    HWND box = win32_test::find_message_box(c.wide_title);
    ASSERT_NE(box, nullptr) << c.title;
    auto seen = win32_test::read_message_box(box);
    EXPECT_EQ(seen.text, L"line one\nsecond \u00E9 line");
    // Wine 8 leaves MB_TOPMOST out of the box's window style; Windows sets it.
    if (!win32_test::running_under_wine()) {
      EXPECT_TRUE(seen.topmost);
    }
    EXPECT_TRUE(seen.has_icon);
    EXPECT_TRUE(seen.has_ok);
    EXPECT_FALSE(seen.has_yes);
    win32_test::press(box, IDOK);
    shower.join();  // returns once dismissed
  }
}

TEST(MessageBoxes, QuestionIsTrueOnlyForYes) {
  for (int button : {IDYES, IDNO}) {
    // Starts as the opposite of the expected answer: false for IDYES, true for IDNO. A call that
    // never wrote its result would therefore fail the last check.
    bool answer = button != IDYES;
    std::thread asker([&] { answer = platform::ask_yes_no("Update available", "Install it?"); });
    HWND box = win32_test::find_message_box(L"Update available");
    ASSERT_NE(box, nullptr);
    auto seen = win32_test::read_message_box(box);
    EXPECT_TRUE(seen.has_yes && seen.has_no && !seen.has_ok);
    EXPECT_TRUE(seen.has_icon);
    if (!win32_test::running_under_wine()) {
      EXPECT_TRUE(seen.topmost);
    }
    EXPECT_EQ(seen.text, L"Install it?");
    win32_test::press(box, button);
    // The answer is written on the other thread, so it may be read only after the join.
    asker.join();
    EXPECT_EQ(answer, button == IDYES);
  }
}

}  // namespace
