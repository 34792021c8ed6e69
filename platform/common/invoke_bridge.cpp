#include "invoke_bridge.hpp"

#include <utility>
#include <vector>

namespace platform {
namespace {

// Builds the message while the parser reads it, and stops it at the first
// level too deep: the parser itself never recurses, but copying, printing or
// comparing a value nested without end would overflow the stack. Keeps the
// top level's "key" and "id" as they go by, so that a refused message can
// still be answered.
class BoundedMessageReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  enum class Keep { Everything, AddressOnly };
  explicit BoundedMessageReader(Keep keep) : keep_(keep) {}

  // False when the text is not JSON, nests too deep or, for AddressOnly, as
  // soon as both the key and the id have been seen.
  bool read(std::string_view text) {
    return nlohmann::json::sax_parse(text.begin(), text.end(), this, nlohmann::json::input_format_t::json,
                                     /*strict=*/true);
  }
  bool too_deep() const { return too_deep_; }
  nlohmann::json take_root() { return std::move(root_); }
  std::optional<InvokeMessage> address() const {
    if (!key_ || !id_) return std::nullopt;
    return InvokeMessage{*key_, *id_, {}, {}};
  }

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override {
    if (at_top_member("id")) id_ = v;
    return value(v) && !address_complete();
  }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override {
    if (at_top_member("key")) key_ = v;
    return value(std::move(v)) && !address_complete();
  }
  bool binary(binary_t& v) override { return value(std::move(v)); }
  bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
  bool key(string_t& name) override {
    member_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool at_top_member(std::string_view name) const { return depth_ == 1 && member_ == name; }
  bool address_complete() const { return keep_ == Keep::AddressOnly && key_ && id_; }

  // Where the next value goes: the root, the end of an array, or the member
  // just named.
  nlohmann::json* place(nlohmann::json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    nlohmann::json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    nlohmann::json& slot = parent[member_];
    slot = std::move(v);
    return &slot;
  }

  bool value(nlohmann::json&& v) {
    if (keep_ == Keep::Everything) place(std::move(v));
    return true;
  }

  bool open(nlohmann::json&& container) {
    if (++depth_ > kMaxInvokeMessageDepth) {
      too_deep_ = true;
      return false;
    }
    if (keep_ == Keep::Everything) open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    --depth_;
    if (keep_ == Keep::Everything) open_.pop_back();
    return true;
  }

  Keep keep_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  nlohmann::json root_;
  std::vector<nlohmann::json*> open_;
  std::string member_;
  std::optional<std::string> key_;
  std::optional<std::uint64_t> id_;
};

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

std::expected<InvokeMessage, InvokeMessageRefusal> parse_invoke_message(std::string_view text) {
  if (text.size() > kMaxInvokeMessageBytes) {
    // Only the key and the id are looked for, so that the page still hears why.
    BoundedMessageReader header(BoundedMessageReader::Keep::AddressOnly);
    header.read(text);
    return std::unexpected(InvokeMessageRefusal{
        "command message is larger than " + std::to_string(kMaxInvokeMessageBytes) + " bytes",
        header.address()});
  }
  BoundedMessageReader reader(BoundedMessageReader::Keep::Everything);
  if (!reader.read(text)) {
    if (reader.too_deep()) {
      return std::unexpected(InvokeMessageRefusal{
          "command message nests deeper than " + std::to_string(kMaxInvokeMessageDepth) + " levels",
          reader.address()});
    }
    return std::unexpected(InvokeMessageRefusal{"command message is not JSON", std::nullopt});
  }
  nlohmann::json message = reader.take_root();
  if (!message.is_object()) return std::unexpected(InvokeMessageRefusal{"command message is not an object", std::nullopt});
  auto key = message.find("key");
  auto id = message.find("id");
  if (key == message.end() || !key->is_string() || id == message.end() || !id->is_number_unsigned()) {
    return std::unexpected(InvokeMessageRefusal{"command message names no call", std::nullopt});
  }
  InvokeMessage call;
  call.document_key = std::move(key->get_ref<std::string&>());
  call.call_id = id->get<std::uint64_t>();
  // Moved out, never copied: the page decides how large they are.
  if (auto command = message.find("command"); command != message.end()) call.command = std::move(*command);
  if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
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
  auto answer_sink = [&send_script](const InvokeMessage& message) -> Responder::Sink {
    InvokeMessage target{message.document_key, message.call_id, {}, {}};
    return [send = std::move(send_script), target](bool ok, const nlohmann::json& answer) {
      send(invoke_answer_script(target, ok, answer));
    };
  };
  if (!call) {
    // Only a page posting by hand sends a message without a key and an id,
    // and there is nobody to answer then.
    if (call.error().answer_to) Responder(answer_sink(*call.error().answer_to)).reject(call.error().reason);
    return std::nullopt;
  }
  Responder::Sink sink = answer_sink(*call);
  return page_call(std::move(*call), std::move(window_label), std::move(sink));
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
