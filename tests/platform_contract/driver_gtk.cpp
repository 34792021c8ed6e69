// The GTK backend on a private Xvfb (virtual_display.cpp): a real WebKitGTK
// page whose script makes the calls; no tray on that display.
#include <string>

#include "contract_driver.hpp"

namespace contract {
namespace {

std::string percent_encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 is 0 to 15; a negative char would index before the table.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

void prepare() {}

std::string page_url() { return "about:blank"; }

void page_makes_calls(const platform::AppHandle& app, const std::string& label, std::vector<PageCall> calls) {
  nlohmann::json list = nlohmann::json::array();
  // Dumped as JSON, the list is also a valid script array, whatever types a call passes.
  for (const auto& call : calls) list.push_back({{"command", call.command}, {"args", call.args}});
  const std::string page = R"(<!doctype html><title>contract</title><script>
(async function () {
  for (const call of )" + list.dump() + R"() {
    let report;
    try { report = { ok: true, value: await window.__nuvraInvoke(call.command, call.args) }; }
    catch (e) { report = { ok: false, value: e }; }
    await window.__nuvraInvoke('report', report);
  }
})();
</script>)";
  // Encoding keeps characters such as # or % in the page from being read as part of the address
  // syntax.
  if (auto window = app.get_window(label)) (void)window->navigate("data:text/html;charset=utf-8," + percent_encoded(page));
}

void desktop_reports_tray(const platform::AppHandle&, bool) {}

std::function<void()> answer_setup_failure_box(const std::string&) {
  return [] {};
}

}  // namespace contract
