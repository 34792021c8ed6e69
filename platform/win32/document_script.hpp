#pragma once
// The script WebView2 runs at the creation of every document.
#include <string>
#include <string_view>

namespace platform::win32 {

// How the page-command bridge posts inside WebView2.
inline constexpr std::string_view kWebView2Poster =
    "(function () { var w = window.chrome && window.chrome.webview;"
    " return w ? w.postMessage.bind(w) : null; })()";

// What the top document posts before it navigates to another document: this
// text and the address (top_document_navigations.hpp says why). Never JSON,
// so never a page call.
inline constexpr std::string_view kNavigationNotice = "nuvra-navigation ";

// WebView2 runs document scripts in every frame, not only the top one, so
// the bridge and the application's script are fenced to the top-level
// document. The application's script keeps its globals on `window`, so the
// block changes nothing for it.
std::string document_script(std::string_view initialization_script);

}  // namespace platform::win32
