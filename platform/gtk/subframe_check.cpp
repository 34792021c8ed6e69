#include "subframe_check.hpp"

#include <nlohmann/json.hpp>

namespace platform::gtk {
namespace {

// Runs in a world of its own, so page scripts cannot fake the DOM accessors
// it relies on. A frame element's src property is the resolved address.
constexpr const char* kFrameScan = R"JS((function (target) {
  function bare(url) { var i = url.indexOf('#'); return i < 0 ? url : url.slice(0, i); }
  var wanted = bare(target);
  function scan(doc, depth) {
    if (!doc || depth > 8) return false;
    var frames = doc.querySelectorAll('iframe, frame');
    for (var i = 0; i < frames.length; i++) {
      var src = frames[i].src;
      if (src && bare(src) === wanted) return true;
      var inner = null;
      try { inner = frames[i].contentDocument; } catch (e) {}
      if (inner && scan(inner, depth + 1)) return true;
    }
    return false;
  }
  return scan(document, 0);
}))JS";

constexpr const char* kScanWorld = "nuvra-frame-scan";
// A page that is busy for this long gets its navigation treated as top-level.
constexpr guint kScanTimeLimitMillis = 1000;

struct PendingCheck {
  std::function<void(bool)> done;
  guint timeout = 0;
  int owners = 2;  // the evaluation callback and the timeout

  void finish(bool is_frame) {
    if (done) {
      auto callback = std::move(done);
      done = nullptr;
      callback(is_frame);
    }
  }
  void release() {
    if (--owners == 0) delete this;
  }
};

void on_scan_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* check = static_cast<PendingCheck*>(data);
  GError* error = nullptr;
  bool is_frame = false;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
    is_frame = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    g_object_unref(value);
  }
  g_clear_error(&error);
  if (check->timeout != 0) {
    g_source_remove(check->timeout);
    check->timeout = 0;
    check->release();  // the timeout's share
  }
  check->finish(is_frame);
  check->release();
}

gboolean on_scan_timeout(gpointer data) {
  auto* check = static_cast<PendingCheck*>(data);
  check->timeout = 0;
  check->finish(false);
  check->release();
  return G_SOURCE_REMOVE;
}

}  // namespace

void check_frame_navigation(WebKitWebView* view, const std::string& url, std::function<void(bool)> done) {
  const std::string script =
      std::string(kFrameScan) + "(" +
      nlohmann::json(url).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
  auto* check = new PendingCheck{std::move(done)};
  check->timeout = g_timeout_add(kScanTimeLimitMillis, on_scan_timeout, check);
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), kScanWorld,
                                      nullptr, nullptr, on_scan_done, check);
}

}  // namespace platform::gtk
