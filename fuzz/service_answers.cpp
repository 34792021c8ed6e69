// The readers of the sign-in service's start and exchange answers. An answer
// they accept is a JSON object whose members hold exactly what they read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "oauth/service_responses.hpp"

namespace {

// The accepted body as a general JSON reader sees it.
nlohmann::json as_json(std::string_view body) {
  auto value = nlohmann::json::parse(body, nullptr, false);
  fuzz::check(value.is_object(), "an accepted answer is not one JSON object");
  return value;
}

void check_member(const nlohmann::json& value, const char* name, const std::string& read) {
  auto member = value.find(name);
  fuzz::check(member != value.end() && member->is_string(), "an accepted answer lacks a string member");
  fuzz::check(member->get<std::string>() == read, "a member was read with another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  if (auto start = oauth::read_start_response(body)) {
    check_member(as_json(body), "authorization_url", start->authorization_url);
  } else {
    fuzz::check(start.error().starts_with("Failed to read JSON: "), "an unexpected start answer error");
  }

  if (auto exchange = oauth::read_exchange_response(body)) {
    const auto value = as_json(body);
    check_member(value, "ticket", exchange->ticket);
    check_member(value, "next", exchange->next);
  } else {
    fuzz::check(exchange.error().starts_with("Failed to read JSON: "), "an unexpected exchange answer error");
  }
  return 0;
}
