// The Win32 backend under Wine, which has no WebView2 runtime: a stand-in
// web view plays the page, posting what the bridge posts and reading the
// answers the window evaluates. Wine's own notification area takes the tray
// icon; the setup failure's message box gets its OK pressed.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "contract_driver.hpp"
#include "web_view_port.hpp"
#include "win32_backend.hpp"
#include "win32_test_support.hpp"

namespace contract {
namespace {

// The top document's address, as the page's messages carry it.
std::string page_address() { return "https://parlora.example/contract"; }

using platform::win32::WebViewEvents;
using platform::win32::WebViewPort;

// Main thread, like the web view's own.
struct Page {
  std::optional<platform::AppHandle> app;
  WebViewEvents events;
  std::set<std::uint64_t> report_ids;
  std::uint64_t next_id = 1;
};
Page& page() {
  static Page& p = *new Page;
  return p;
}

std::string posted(std::uint64_t id, const nlohmann::json& command, const nlohmann::json& args) {
  return nlohmann::json{{"key", "contract"}, {"id", id}, {"command", command}, {"args", args}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer(key,id,ok,value);
std::optional<nlohmann::json> answer_of(const std::string& script) {
  constexpr std::string_view prefix = "window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer(";
  if (!script.starts_with(prefix) || !script.ends_with(");")) return std::nullopt;
  auto inner = script.substr(prefix.size(), script.size() - prefix.size() - 2);
  auto parts = nlohmann::json::parse("[" + inner + "]", nullptr, false);
  if (!parts.is_array() || parts.size() != 4) return std::nullopt;
  return parts;
}

class ScriptedPage final : public WebViewPort {
 public:
  platform::Result<> navigate(const std::string&) override { return {}; }
  platform::Result<> execute_script(const std::string& script, std::function<void()> finished) override {
    if (auto answer = answer_of(script)) {
      auto id = (*answer)[1].get<std::uint64_t>();
      auto& p = page();
      if (!p.report_ids.contains(id) && p.app) {
        nlohmann::json report{{"ok", (*answer)[2]}, {"value", (*answer)[3]}};
        auto report_id = p.next_id++;
        p.report_ids.insert(report_id);
        p.app->run_on_main_thread([report_id, report] {
          if (page().events.message_received) {
            page().events.message_received(posted(report_id, "report", report), page_address());
          }
        });
      }
    }
    finished();
    return {};
  }
  platform::Result<> reload() override { return {}; }
  platform::Result<> show_html(const std::string&) override { return {}; }
  void set_bounds(const RECT&) override {}
  void focus() override {}
  void parent_moved() override {}
};

platform::win32::WebViewStarter scripted_pages(std::filesystem::path) {
  return [](HWND, const std::string&, WebViewEvents events,
            std::function<void(platform::Result<std::unique_ptr<WebViewPort>>)> done) -> platform::Result<> {
    page().events = std::move(events);
    done(std::unique_ptr<WebViewPort>(new ScriptedPage));
    return {};
  };
}

}  // namespace

void prepare() {
  platform::win32::use_web_view_starter(&scripted_pages);
  page().app.reset();
  page().events = {};
  page().report_ids.clear();
}

std::string page_url() { return page_address(); }

void page_makes_calls(const platform::AppHandle& app, const std::string&, std::vector<PageCall> calls) {
  page().app = app;
  app.run_on_main_thread([calls = std::move(calls)] {
    for (const auto& call : calls) {
      if (page().events.message_received) {
        page().events.message_received(posted(page().next_id++, call.command, call.args), page_address());
      }
    }
  });
}

void desktop_reports_tray(const platform::AppHandle&, bool) {}

// Windows says nothing when its notification area goes; the icon is added
// again at TaskbarCreated (tests/platform_win32/tray_test.cpp), and Wine's
// area lives as long as its desktop.
bool tray_host_can_come_and_go(const platform::AppHandle&) { return false; }

void tray_host_leaves(const platform::AppHandle&) {}

void tray_host_returns(const platform::AppHandle&) {}

std::function<void()> answer_setup_failure_box(const std::string& product_name) {
  auto seen = std::make_shared<std::thread>([product_name] {
    if (HWND box = win32_test::find_message_box(std::wstring(product_name.begin(), product_name.end()))) {
      win32_test::press(box, IDOK);
    }
  });
  return [seen] { seen->join(); };
}

}  // namespace contract
