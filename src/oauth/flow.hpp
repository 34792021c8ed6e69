#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "oauth/callback_listener.hpp"
#include "platform/app.hpp"
#include "platform/result.hpp"

namespace oauth {

// The largest start or exchange answer read: both are a few short texts.
inline constexpr std::size_t kServiceAnswerLimit = 64 * 1024;

struct FlowLimits {
  // Each of the two service requests, for the whole exchange.
  std::chrono::milliseconds request = std::chrono::seconds(20);
  // The wait for the browser to come back.
  std::chrono::milliseconds callback = kCallbackTimeLimit;
};

// One whole sign-in: start request, browser, loopback callback, exchange,
// and the main window sent to the consume address. Runs on the sign-in
// worker thread and blocks it until the flow has ended.
platform::Result<> run_flow(const platform::AppHandle& app, const std::string& base_url, const FlowLimits& limits = {});

}  // namespace oauth
