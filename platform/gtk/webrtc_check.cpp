/*
 * Waits for a view's load to finish, evaluates one typeof expression in that page, and prints a
 * line with the WebKitGTK version unless the answer is "function".
 */
#include "webrtc_check.hpp"

#include <iostream>
#include <string>

#include "../common/webrtc_missing_line.hpp"

namespace platform::gtk {
namespace {

// Set when the question is sent, not when it is answered, so a failed evaluation is not tried
// again.
bool asked = false;

// A world of its own sees the engine's constructors, whatever the page did
// to its globals.
constexpr const char* kWorld = "nuvra-engine-check";
constexpr std::string_view kQuestion = "typeof RTCPeerConnection";

void on_answer(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // A failed evaluation says nothing about the engine's constructors, so nothing is printed.
  if (!value) return;
  g_autofree char* type = jsc_value_to_string(value);
  if (!type || std::string(type) != "function") {
    std::cerr << webrtc_missing_line("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                                     std::to_string(webkit_get_minor_version()) + "." +
                                     std::to_string(webkit_get_micro_version()));
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  // Several views can be connected before any load finishes; the first to finish asks, and the
  // others only disconnect.
  if (asked) return;
  asked = true;
  webkit_web_view_evaluate_javascript(view, kQuestion.data(), static_cast<gssize>(kQuestion.size()), kWorld,
                                      nullptr, nullptr, on_answer, nullptr);
}

}  // namespace

void report_missing_webrtc_once(WebKitWebView* view) {
  if (asked) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace platform::gtk
