/*
 * Checks that tasks posted to a message window run on the thread that created it, in order, even
 * inside a modal loop, and are dropped once the window is destroyed. Posting works from other
 * threads, but a task runs only when the owner dispatches messages.
 */
#include "support/message_window.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32_test_support.hpp"

namespace {

using platform::win32::MessageWindow;

TEST(MessageWindow, TasksFromOtherThreadsRunOnTheOwnerInOrder) {
  auto window = MessageWindow::create();
  ASSERT_TRUE(window) << window.error().message;
  const DWORD owner = GetCurrentThreadId();
  std::vector<int> ran;
  std::atomic<bool> wrong_thread = false;
  std::thread poster([&] {
    EXPECT_FALSE((*window)->on_owner_thread());
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE((*window)->post([&, i] {
        if (GetCurrentThreadId() != owner) wrong_thread = true;
        ran.push_back(i);
      }));
    }
  });
  // All 100 tasks are queued before the owner starts waiting. The vector needs no lock as long as
  // every task runs on the owner.
  poster.join();
  EXPECT_TRUE(win32_test::wait_until([&] { return ran.size() == 100; }));
  EXPECT_FALSE(wrong_thread);
  for (int i = 0; i < static_cast<int>(ran.size()); ++i) EXPECT_EQ(ran[i], i);
}

// The reason for a window rather than thread messages: a modal loop (here a
// message box) dispatches window messages but drops thread messages.
TEST(MessageWindow, TasksRunWhileAModalLoopOwnsTheThread) {
  auto window = MessageWindow::create();
  ASSERT_TRUE(window) << window.error().message;
  std::atomic<bool> ran_inside = false;
  std::atomic<bool> box_open = false;
  std::thread helper([&] {
    HWND box = win32_test::find_message_box(L"modal-loop-test");
    ASSERT_NE(box, nullptr);
    // Set before posting, so the task records true only if it ran after the box was found.
    box_open = true;
    (*window)->post([&] { ran_inside = box_open.load(); });
    // The box must stay open until the task has run; pressing OK earlier could end the modal loop
    // first.
    win32_test::wait_until([&] { return ran_inside.load(); });
    win32_test::press(box, IDOK);
  });
  MessageBoxW(nullptr, L"waiting", L"modal-loop-test", MB_OK);
  helper.join();
  EXPECT_TRUE(ran_inside);
}

TEST(MessageWindow, PostFailsOnceTheWindowIsGone) {
  auto window = MessageWindow::create();
  ASSERT_TRUE(window);
  MessageWindow* raw = window->get();
  bool ran = false;
  ASSERT_TRUE(raw->post([&] { ran = true; }));
  window->reset();  // queued tasks go with it, unrun
  // Drains the thread's queue, so a task message that outlived the window would be dispatched and
  // show up in the flag.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(ran);
}

}  // namespace
