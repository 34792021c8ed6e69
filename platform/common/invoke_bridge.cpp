#include "invoke_bridge.hpp"

#include <utility>

namespace platform {
namespace {

// Runs before the page's own scripts. The pending calls and the document key
// live in this closure only: the page can call __nuvraInvoke, but cannot
// settle or read calls through the answer function without the key. Builtins
// are taken before the page can replace them.
constexpr const char* kBridgeSource = R"JS((function () {
  'use strict';
  var post = @POSTER@;
  if (!post || window.__nuvraInvoke) return;
  var stringify = JSON.stringify;
  var PromiseCtor = Promise;
  var pending = new Map();
  var mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
  var nextId = 1;
  var key = (function () {
    var out = '';
    try {
      var bytes = new Uint8Array(16);
      window.crypto.getRandomValues(bytes);
      for (var i = 0; i < bytes.length; i++) out += (bytes[i] + 256).toString(16).slice(1);
    } catch (e) {
      for (var j = 0; j < 4; j++) out += Math.random().toString(16).slice(2);
    }
    return out;
  })();
  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      var id = nextId++;
      var text;
      try {
        text = stringify({ key: key, id: id, command: command,
                           args: (args === undefined || args === null) ? {} : args });
      } catch (e) {
        reject(e);
        return;
      }
      mapSet.call(pending, id, { resolve: resolve, reject: reject });
      try {
        post(text);
      } catch (e) {
        mapDelete.call(pending, id);
        reject(e);
      }
    });
  }
  function answer(answerKey, id, ok, value) {
    if (answerKey !== key) return;
    var call = mapGet.call(pending, id);
    if (!call) return;
    mapDelete.call(pending, id);
    if (ok) call.resolve(value); else call.reject(value);
  }
  Object.defineProperty(window, '__nuvraInvoke', { value: invoke });
  Object.defineProperty(window, '__nuvraInvokeAnswer', { value: answer });
})();
)JS";

}  // namespace

std::string invoke_bridge_script(std::string_view poster) {
  std::string script(kBridgeSource);
  constexpr std::string_view kSlot = "@POSTER@";
  script.replace(script.find(kSlot), kSlot.size(), poster);
  return script;
}

std::optional<InvokeMessage> parse_invoke_message(const std::string& text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto key = message.find("key");
  auto id = message.find("id");
  if (key == message.end() || !key->is_string()) return std::nullopt;
  if (id == message.end() || !id->is_number_unsigned()) return std::nullopt;
  InvokeMessage call;
  call.document_key = key->get<std::string>();
  call.call_id = id->get<std::uint64_t>();
  if (auto command = message.find("command"); command != message.end()) call.command = *command;
  if (auto args = message.find("args"); args != message.end()) call.args = *args;
  if (call.args.is_null()) call.args = nlohmann::json::object();
  return call;
}

std::string invoke_answer_script(const InvokeMessage& call, bool ok, const nlohmann::json& value) {
  // ASCII-only JSON is a valid script literal; broken UTF-8 in a string is
  // replaced rather than failing the answer.
  auto literal = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  return "window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer(" +
         literal(call.document_key) + "," + std::to_string(call.call_id) + "," +
         (ok ? "true" : "false") + "," + literal(value) + ");";
}

std::optional<Invoke> page_call_from_message(const std::string& text, std::string window_label,
                                             std::function<void(std::string script)> send_script) {
  auto call = parse_invoke_message(text);
  // Only a page posting by hand sends something else, and there is nobody
  // to answer then.
  if (!call) return std::nullopt;
  InvokeMessage target{call->document_key, call->call_id, {}, {}};
  return page_call(std::move(*call), std::move(window_label),
                   [send = std::move(send_script), target](bool ok, const nlohmann::json& answer) {
                     send(invoke_answer_script(target, ok, answer));
                   });
}

std::optional<Invoke> page_call(InvokeMessage call, std::string window_label, Responder::Sink answer) {
  Responder responder(std::move(answer));
  if (!call.command.is_string()) {
    responder.reject("command name must be a string");
    return std::nullopt;
  }
  if (!call.args.is_object()) {
    responder.reject("command arguments must be an object");
    return std::nullopt;
  }
  return Invoke{call.command.get<std::string>(), std::move(call.args), std::move(window_label),
                std::move(responder)};
}

}  // namespace platform
