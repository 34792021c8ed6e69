/*
 * Builds the HTML error document as one string, passing each text from outside through an escaper
 * before it is joined to the fixed markup.
 */
#include "failed_load_page.hpp"

namespace platform {
namespace {

// Goes over the input once, so the ampersands it writes are not escaped again: a<b becomes a&lt;b.
// Other bytes pass unchanged, which keeps UTF-8 sequences whole.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// An empty reason reads "unknown error", while an empty note leaves out its whole paragraph.
std::string failed_load_page_html(std::string_view url, std::string_view reason, std::string_view note) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not loaded</title><style>"
         "body{font-family:sans-serif;background:#111827;color:#e5e7eb;margin:0;display:flex;"
         "align-items:center;justify-content:center;height:100vh}main{max-width:36em;padding:2em}"
         "h1{font-size:1.4em;font-weight:600}p{line-height:1.5;color:#9ca3af}p.note{color:#fbbf24}"
         "</style></head><body><main>"
         "<h1>The page could not be loaded</h1><p>" +
         escaped(url) + "<br>" + escaped(reason.empty() ? std::string_view("unknown error") : reason) +
         "</p>" + (note.empty() ? std::string() : "<p class=\"note\">" + escaped(note) + "</p>") +
         "<p>It is tried again by itself, at most 30 seconds apart. Press F5 to try now.</p>"
         "</main></body></html>";
}

}  // namespace platform
