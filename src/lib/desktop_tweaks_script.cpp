#include "lib/desktop_tweaks_script.hpp"

namespace lib {
namespace {

// Globals are set as window properties so they stay global however the
// platform wraps initialization scripts.
constexpr std::string_view kDesktopTweaksScript = R"JS((function () {
  window.__NUVRA_DESKTOP__ = true;
  window.__nuvraLockScroll = /\/(?:parlora|voice)\/?$/.test(window.location.pathname);

  var scrollbarRules =
    "html,body{scrollbar-width:none!important;-ms-overflow-style:none!important;}" +
    "*{scrollbar-width:none!important;scrollbar-gutter:auto!important;}" +
    "::-webkit-scrollbar{width:0!important;height:0!important;display:none!important;}";
  var style = document.createElement("style");
  style.textContent = (window.__nuvraLockScroll ? "html,body{overflow:hidden!important;}" : "") + scrollbarRules;
  function attachStyle() {
    var parent = document.head || document.documentElement;
    if (!parent) return false;
    parent.appendChild(style);
    return true;
  }
  if (!attachStyle()) {
    document.addEventListener("DOMContentLoaded", attachStyle, { once: true });
  }

  window.addEventListener("contextmenu", function (event) {
    event.preventDefault();
  }, true);

  var interactiveTags = ["button", "a", "summary", "audio", "video"];
  var scrollKeys = ["PageUp", "PageDown", "Home", "End", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];
  window.addEventListener("keydown", function (event) {
    var target = event.target;
    var tag = target && target.tagName ? String(target.tagName).toLowerCase() : "";
    if (tag === "input" || tag === "textarea" || tag === "select" || (target && target.isContentEditable)) return;
    if (interactiveTags.indexOf(tag) !== -1) return;
    if (event.code === "Space") {
      event.preventDefault();
      return;
    }
    if (window.__nuvraLockScroll && scrollKeys.indexOf(event.code) !== -1) event.preventDefault();
  }, true);

  window.__nuvraBlockMouseNav = function (event) {
    if (event.button === 3 || event.button === 4) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  window.addEventListener("mousedown", window.__nuvraBlockMouseNav, true);
  window.addEventListener("mouseup", window.__nuvraBlockMouseNav, true);
  window.addEventListener("auxclick", window.__nuvraBlockMouseNav, true);
})();
)JS";

}  // namespace

std::string_view desktop_tweaks_script() { return kDesktopTweaksScript; }

}  // namespace lib
