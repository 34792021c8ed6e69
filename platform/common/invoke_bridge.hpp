#pragma once
// The page side of page commands: window.__nuvraInvoke(command, args) posts a
// message to a script message handler; the answer comes back as a script
// that settles the call's promise.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::gtk {

// Name of the WebKit script message handler the bridge posts to.
inline constexpr const char* kInvokeMessageHandler = "nuvraInvoke";

// The user script that defines window.__nuvraInvoke in a document.
const std::string& invoke_bridge_script();

// One call as posted by the bridge script.
struct InvokeMessage {
  std::string document_key;  // identifies the document that waits for the answer
  std::uint64_t call_id = 0;
  nlohmann::json command;    // a string when the page called correctly
  nlohmann::json args;       // {} when the page passed nothing
};

// nullopt for a message the bridge would never post (no way to answer it).
std::optional<InvokeMessage> parse_invoke_message(const std::string& text);

// The script that settles the call in its document: ok resolves with `value`,
// otherwise rejects with `value` itself. A document that is gone, or a call
// that was settled already, ignores it.
std::string invoke_answer_script(const InvokeMessage& call, bool ok, const nlohmann::json& value);

}  // namespace platform::gtk
