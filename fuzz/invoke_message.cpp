// The reader of posted page-command messages. Whatever the page posts, the
// program survives it, answers at most once, and what it hands on as a call
// is exactly what a general JSON reader finds in the message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../platform/common/invoke_bridge.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> answers;
  auto call = platform::page_call_from_message(text, "main", [&](std::string script) { answers.push_back(std::move(script)); });
  if (!call) {
    fuzz::check(answers.size() <= 1, "a refused message was answered more than once");
    return 0;
  }
  fuzz::check(answers.empty(), "a call was answered before anyone handled it");
  fuzz::check(call->args.is_object(), "a call's arguments are not an object");
  // Accepted means within the depth bound, so the general reader is safe here.
  const auto message = nlohmann::json::parse(text, nullptr, false);
  fuzz::check(message.is_object(), "an accepted message is not a JSON object");
  fuzz::check(message.at("command") == call->command, "the command was read with another value");
  const auto args = message.find("args");
  const auto expected = args == message.end() || args->is_null() ? nlohmann::json::object() : *args;
  fuzz::check(expected == call->args, "the arguments were read with another value");
  { auto dropped = std::move(*call); }
  fuzz::check(answers.size() == 1, "a dropped call was not answered exactly once");
  return 0;
}
