#pragma once
// What the contract tests do differently per backend: what a page is and how
// it posts calls, what the desktop's tray says, and what a user does with a
// setup failure's message box. Everything else in them uses only platform/.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.hpp"
#include "platform/window.hpp"

namespace contract {

// Before each test.
void prepare();

// An address every window of the backend loads.
std::string page_url();

struct PageCall {
  nlohmann::json command;  // a page may pass anything
  nlohmann::json args;
};

// From any thread: the page of `window` makes these calls one after the
// other, as its script would through window.__nuvraInvoke, and passes each
// answer on through the "report" command ({"ok": bool, "value": answer}).
void page_makes_calls(const platform::AppHandle& app, const std::string& label, std::vector<PageCall> calls);

// After create_tray: lets the desktop say whether a tray shows the icon
// where the backend has no desktop of its own.
void desktop_reports_tray(const platform::AppHandle& app, bool shown);

// On the main thread, before create_tray: gives the desktop a tray host
// that the test can take away and bring back, as a panel that quits and
// starts again. False where the driver cannot do that to the desktop.
bool tray_host_can_come_and_go(const platform::AppHandle& app);
// Off the main thread: the tray host goes away, or one comes.
void tray_host_leaves(const platform::AppHandle& app);
void tray_host_returns(const platform::AppHandle& app);

// Answers the message box a failed setup shows where there is one; waits
// for it on a thread of its own until the returned function is called.
std::function<void()> answer_setup_failure_box(const std::string& product_name);

}  // namespace contract
