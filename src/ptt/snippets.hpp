#pragma once
// Script texts sent to the page's push-to-talk bridge. Every call first checks
// that the bridge (and for capture news its onCapture) exists, so a page
// without it ignores them.
#include <string>
#include <string_view>

namespace ptt::snippets {

inline constexpr std::string_view kPress = "window.__nuvraPtt && window.__nuvraPtt.press();";
inline constexpr std::string_view kRelease = "window.__nuvraPtt && window.__nuvraPtt.release();";
inline constexpr std::string_view kCapturing =
    "window.__nuvraPtt && window.__nuvraPtt.onCapture && window.__nuvraPtt.onCapture({state:'capturing'});";
inline constexpr std::string_view kCancelled =
    "window.__nuvraPtt && window.__nuvraPtt.onCapture && window.__nuvraPtt.onCapture({state:'cancelled'});";
inline constexpr std::string_view kCancelledEscape =
    "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
    "window.__nuvraPtt.onCapture({state:'cancelled',reason:'escape'});";
inline constexpr std::string_view kCancelledTimeout =
    "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
    "window.__nuvraPtt.onCapture({state:'cancelled',reason:'timeout'});";

// A JSON string literal of the text, which is also a JavaScript one: no text
// from outside (a desktop's trigger with a line break) can end it early.
std::string string_literal(std::string_view text);

// {state:'bound', binding, label}; both texts as string literals.
std::string bound(std::string_view binding, std::string_view label);
// {state:'capturing', error}; the message as a string literal.
std::string capture_error(std::string_view message);

}  // namespace ptt::snippets
