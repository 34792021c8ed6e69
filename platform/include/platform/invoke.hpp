#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Answers one page command. The first answer wins; later ones are ignored.
// A responder dropped without an answer rejects the call.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const nlohmann::json& value)>;
  explicit Responder(Sink sink);
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  ~Responder();

  void resolve(const nlohmann::json& value);
  // The rejection value reaches the page as it is (a plain string stays a string).
  void reject(const nlohmann::json& value);
  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// One call of window.__nuvraInvoke(command, args) from a page.
struct Invoke {
  std::string command;
  nlohmann::json args;  // always an object; {} when the page passed nothing
  std::string window_label;
  Responder responder;
};

}  // namespace platform
