#pragma once
// The page side of page commands, the same for every web view:
// window.__nuvraInvoke(command, args) posts a message through the one call
// that differs per web view; the answer comes back as a script that settles
// the call's promise.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/invoke.hpp"

namespace platform {

// The script that defines window.__nuvraInvoke in a document. `poster` is a
// script expression giving the web view's post function for one text (or
// null where the document cannot post, which leaves the bridge undefined).
std::string invoke_bridge_script(std::string_view poster);

// One call as posted by the bridge script.
struct InvokeMessage {
  std::string document_key;  // identifies the document that waits for the answer
  std::uint64_t call_id = 0;
  nlohmann::json command;    // a string when the page called correctly
  nlohmann::json args;       // {} when the page passed nothing
};

// Posted messages are read within these bounds, checked while reading: a
// command takes a handful of flat arguments, and what goes past them is the
// page misbehaving. Depth counts the message object itself as 1.
inline constexpr std::size_t kMaxInvokeMessageBytes = 1024 * 1024;
inline constexpr std::size_t kMaxInvokeMessageDepth = 32;

// A message that was not read as a call.
struct InvokeMessageRefusal {
  // Why, as the rejection text for the page.
  std::string reason;
  // Where the rejection goes: the document key and call id when the message
  // named them before it went wrong (its args and command left empty);
  // nullopt when there is nobody to answer.
  std::optional<InvokeMessage> answer_to;
};

// The call a posted text holds. A text that is not a JSON object with a
// string "key" and an unsigned "id" is refused without anyone to answer; one
// that is too large or nests too deep is refused with an answer when its key
// and id could be read.
std::expected<InvokeMessage, InvokeMessageRefusal> parse_invoke_message(std::string_view text);

// The script that settles the call in its document: ok resolves with `value`,
// otherwise rejects with `value` itself. A document that is gone, or a call
// that was settled already, ignores it.
std::string invoke_answer_script(const InvokeMessage& call, bool ok, const nlohmann::json& value);

// One posted message as a page call of the window `window_label`, whose
// answer goes back as a script through `send_script` (from any thread).
// nullopt when there is nothing for the product to do: a message the bridge
// never posts, or a call without a command name or with arguments that are
// not an object (rejected here at once).
std::optional<Invoke> page_call_from_message(const std::string& text, std::string window_label,
                                             std::function<void(std::string script)> send_script);

// The same for a parsed call whose answer goes to `answer`: nullopt (and
// rejected at once) without a command name or with arguments that are not
// an object.
std::optional<Invoke> page_call(InvokeMessage call, std::string window_label, Responder::Sink answer);

}  // namespace platform
