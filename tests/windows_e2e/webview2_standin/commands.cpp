// What the test asks the stand-in to do as a page or the engine would.
#include "commands.hpp"

#include <optional>

#include "controller.hpp"

namespace standin {
namespace {

using nlohmann::json;
using platform::win32::to_utf8;

// An unknown name gives nullopt, which run_command answers with "refused" and does not replace by
// a default kind.
std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> failure_kind(const std::string& name) {
  if (name == "browser") return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (name == "renderer") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (name == "unresponsive") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  if (name == "frame-renderer") return COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
  if (name == "gpu") return COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  return std::nullopt;
}

// A missing or non-string field becomes an empty text, so the view is still called, with nothing
// in that argument.
std::wstring wide(const json& command, const char* name) {
  auto found = command.find(name);
  return found != command.end() && found->is_string() ? to_wide(found->get<std::string>()) : std::wstring();
}

// Only a JSON true counts; a missing field, 1 or "true" all read as false.
bool flag(const json& command, const char* name) {
  auto found = command.find(name);
  return found != command.end() && found->is_boolean() && found->get<bool>();
}

void window_state(HWND parent) {
  // The web view's parent may be a child window, while title, visibility and foreground belong to
  // the top-level window above it.
  HWND top = GetAncestor(parent, GA_ROOT);
  // Room for 255 characters and the closing null; GetWindowTextW cuts a longer title.
  wchar_t title[256] = {};
  GetWindowTextW(top, title, 256);
  RECT client{};
  GetClientRect(top, &client);
  report({{"what", "window"}, {"visible", IsWindowVisible(top) != FALSE}, {"iconic", IsIconic(top) != FALSE},
          {"foreground", GetForegroundWindow() == top}, {"title", to_utf8(title)},
          {"client", {client.left, client.top, client.right, client.bottom}}});
}

}  // namespace

// Runs one command to its end on the main thread. Handlers of the program run inside the calls
// below, so a report that follows such a call tells the test that they have returned.
void run_command(const json& command) {
  const std::string what = command.value("do", "");
  Controller* controller = current_controller();
  if (what == "process-failed") {
    auto kind = failure_kind(command.value("kind", ""));
    if (!kind || !controller) {
      report({{"what", "refused"}, {"command", command}});
      return;
    }
    // Any failure but the browser's concerns just the newest usable view, and the browser stays
    // marked as alive.
    if (*kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      controller->view().process_failed(*kind);
      report({{"what", "process-failed-raised"}});
      return;
    }
    // Every view of the environment hears of it, and none works any more.
    auto browser = controller->view().browser();
    // Cleared before the handlers run, so an environment on this browser already answers kGone if
    // a handler asks it for a new controller.
    browser->alive = false;
    auto all = controllers;
    for (Controller* each : all) {
      // Shared pointers compare by address: views on another Browser object hear nothing.
      if (each->view().browser() == browser) each->view().process_failed(*kind);
    }
    report({{"what", "process-failed-raised"}});
    return;
  }
  // Every command below needs a view to act on, "window" and "close-window" included, as they find
  // the top-level window through the controller's parent.
  if (!controller) {
    report({{"what", "refused"}, {"command", command}, {"why", "no web view"}});
    return;
  }
  WebView& view = controller->view();
  if (what == "page-navigates") {
    const std::string by = command.value("by", "page");
    auto starter = by == "frame" ? WebView::Starter::Frame
                   : by == "page-notice-late" ? WebView::Starter::PageNoticeLate : WebView::Starter::Page;
    // An unknown `by` was mapped to Page just above, so it has to be refused here, before the view
    // acts on it.
    if (by != "page" && by != "frame" && by != "page-notice-late") {
      report({{"what", "refused"}, {"command", command}});
      return;
    }
    view.page_navigates(wide(command, "url"), flag(command, "user"), starter);
  } else if (what == "download") {
    view.download(wide(command, "url"));
  } else if (what == "complete") {
    // A bare "complete" means success with status 0.
    view.complete(command.value("success", true), command.value("status", 0));
  } else if (what == "message") {
    // Any JSON value may be the message; with none given the page posts null.
    view.message(wide(command, "source"), command.value("message", json()));
  } else if (what == "new-window") {
    view.new_window(wide(command, "url"), flag(command, "user"));
  } else if (what == "permission") {
    view.permission(wide(command, "uri"), command.value("kind", ""), flag(command, "user"));
  } else if (what == "frame-created") {
    view.frame_created(wide(command, "name"));
  } else if (what == "frame-permission") {
    // The frame is chosen by number, 0 when the command names none.
    view.frame_permission(command.value("frame", 0u), wide(command, "uri"), command.value("kind", ""),
                          flag(command, "user"));
  } else if (what == "key") {
    controller->key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, command.value("key", 0u));
  } else if (what == "window") {
    window_state(controller->parent());
  } else if (what == "end-session") {
    // What the system sends each top-level window at log-off: the question,
    // then the answer to everyone; the program may end inside the second.
    HWND top = GetAncestor(controller->parent(), GA_ROOT);
    // SendMessageW returns only when the window procedure has answered, so the result is the
    // program's own reply.
    const LRESULT may_end = SendMessageW(top, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    report({{"what", "query-end-session"}, {"may_end", may_end != 0}});
    // The answer goes back as wParam: after a refusal it is FALSE, which tells the window that the
    // session goes on after all.
    SendMessageW(top, WM_ENDSESSION, may_end != 0, ENDSESSION_LOGOFF);
    report({{"what", "end-session-sent"}});
  } else if (what == "close-window") {
    // Posted and not sent, so the program handles it on a later turn of its message loop, after
    // this command has returned.
    PostMessageW(GetAncestor(controller->parent(), GA_ROOT), WM_CLOSE, 0, 0);
    report({{"what", "close-window-posted"}});
  } else {
    report({{"what", "refused"}, {"command", command}});
  }
}

}  // namespace standin
