#pragma once
// Strict reading of the service's JSON answers: a required member that is
// missing, given twice or of the wrong type makes the answer invalid; other
// members are ignored.
#include <expected>
#include <string>
#include <string_view>

namespace oauth {

struct StartResponse {
  std::string authorization_url;
};

struct ExchangeResponse {
  std::string ticket;
  std::string next;
};

// The error is the reading error's text: "Failed to read JSON: " and the
// reader's description of the problem.
std::expected<StartResponse, std::string> read_start_response(std::string_view body);
std::expected<ExchangeResponse, std::string> read_exchange_response(std::string_view body);

}  // namespace oauth
