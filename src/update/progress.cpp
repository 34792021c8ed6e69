/*
 * Builds small JavaScript programs as strings and hands them to the main window's page to run. The
 * page itself holds the state: the box is found again by its element id, so repeated calls change
 * one box, and removal needs nothing remembered here.
 */
#include "update/progress.hpp"

#include <algorithm>

#include "main_window/eval.hpp"
#include "update/json_string.hpp"

namespace update {
namespace {

constexpr std::string_view kContainerStyle =
    "position:fixed;right:16px;bottom:16px;z-index:99999;background:#111827;color:#e5e7eb;"
    "padding:12px 14px;border-radius:10px;font:13px/1.4 system-ui,sans-serif;"
    "box-shadow:0 6px 24px rgba(0,0,0,.35);min-width:260px";
// The two ids in this markup must match the ones progress_snippet looks up; with a mismatch its
// null tests skip the text and the bar without any error.
constexpr std::string_view kBoxMarkup =
    "<div id=\"__nuvraUpdateText\" style=\"margin-bottom:8px\"></div>"
    "<div style=\"height:8px;background:#374151;border-radius:999px;overflow:hidden\">"
    "<div id=\"__nuvraUpdateBar\" style=\"height:8px;width:0%;background:#60a5fa\"></div></div>";

}  // namespace

std::string progress_snippet(unsigned percent, std::string_view text) {
  // A percentage above the range, say 130, becomes 100, which keeps the bar within its track.
  unsigned capped = std::min(percent, 100u);
  std::string s = "(function(){";
  s += "var box=document.getElementById(\"__nuvraUpdateProgress\");";
  // Style and markup are set only on creation; later calls change just text and width.
  s += "if(!box){box=document.createElement(\"div\");box.id=\"__nuvraUpdateProgress\";";
  s += "box.style.cssText=" + json_string_literal(kContainerStyle) + ";";
  s += "box.innerHTML=" + json_string_literal(kBoxMarkup) + ";";
  s += "document.body.appendChild(box);}";
  s += "var text=document.getElementById(\"__nuvraUpdateText\");";
  // The literal keeps quotes in the text from ending the script's string, and textContent keeps
  // tags from being read as markup.
  s += "if(text){text.textContent=" + json_string_literal(text) + ";}";
  s += "var bar=document.getElementById(\"__nuvraUpdateBar\");";
  s += "if(bar){bar.style.width=\"" + std::to_string(capped) + "%\";}";
  s += "})();";
  return s;
}

void show_progress(const platform::AppHandle& app, unsigned percent, std::string_view text) {
  main_window::eval(app, progress_snippet(percent, text));
}

std::string progress_removal_snippet() {
  return "(function(){var box=document.getElementById(\"__nuvraUpdateProgress\");if(box){box.remove();}})();";
}

void hide_progress(const platform::AppHandle& app) { main_window::eval(app, progress_removal_snippet()); }

}  // namespace update
