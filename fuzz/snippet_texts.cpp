// The snippets that carry outside text (a desktop's trigger description, a
// binding, a message), run in a JavaScript engine: each must run without an
// exception and hand the page exactly the text it was given (bytes that are
// not UTF-8 as U+FFFD). The input is split at its first NUL into a label and
// a message, so two independent texts share one snippet run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "ptt/snippets.hpp"
#include "snippet_page.hpp"

namespace {

// What the page must see of a text: itself, or its U+FFFD form.
std::string as_page_text(std::string_view text) {
  return nlohmann::json::parse(nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace))
      .get<std::string>();
}

void check_call(test_support::SnippetPage& page, const std::string& script, const nlohmann::json& expected) {
  auto thrown = page.run(script);
  if (thrown) fuzz::property_broken("a snippet throws: " + *thrown);
  auto calls = nlohmann::json::parse(page.take_calls(), nullptr, false);
  fuzz::check(calls == expected, "the page got another object than the snippet was made from");
}

}  // namespace

// The engine keeps allocations of its own that LeakSanitizer cannot see it
// holding (its heap and JIT); leaks of ours are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One engine for the whole run: making one costs far more than a snippet.
  static test_support::SnippetPage& page = *new test_support::SnippetPage;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view label = input.substr(0, split);
  std::string_view message = split == std::string_view::npos ? input : input.substr(split + 1);

  check_call(page, ptt::snippets::bound(label, label),
             {{"state", "bound"}, {"binding", as_page_text(label)}, {"label", as_page_text(label)}});
  check_call(page, ptt::snippets::capture_error(message), {{"state", "capturing"}, {"error", as_page_text(message)}});
  return 0;
}
