#pragma once
// A page with a push-to-talk bridge, in a real JavaScript engine
// (JavaScriptCore), for running the shell's snippets as the web view would.
#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <string_view>

namespace test_support {

class SnippetPage {
 public:
  SnippetPage() : context_(jsc_context_new()) {
    run("var window = globalThis; var calls = [];"
        "window.__nuvraPtt = { press() { calls.push('press'); }, release() { calls.push('release'); },"
        "  onCapture(info) { calls.push(JSON.stringify(info)); } };");
  }
  ~SnippetPage() { g_object_unref(context_); }
  SnippetPage(const SnippetPage&) = delete;
  SnippetPage& operator=(const SnippetPage&) = delete;

  // Runs a script; its exception's text when it throws (a syntax error too).
  std::optional<std::string> run(std::string_view script) {
    jsc_context_clear_exception(context_);
    JSCValue* value = jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size()));
    if (value) g_object_unref(value);
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      char* text = jsc_exception_to_string(exception);
      std::string message = text ? text : "exception";
      g_free(text);
      jsc_context_clear_exception(context_);
      return message;
    }
    return std::nullopt;
  }

  // The calls the bridge received since the last take, one per line: "press",
  // "release" or the JSON of an onCapture argument.
  std::string take_calls() {
    JSCValue* value = jsc_context_evaluate(context_, "calls.splice(0).join('\\n')", -1);
    char* text = jsc_value_to_string(value);
    std::string calls = text ? text : "";
    g_free(text);
    g_object_unref(value);
    return calls;
  }

 private:
  JSCContext* context_;
};

}  // namespace test_support
