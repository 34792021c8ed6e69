#pragma once
// A stand-in service and a headless app for the sign-in flow tests, and the
// browser the tests play.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "headless_app_thread.hpp"
#include "http_test_server.hpp"
#include "platform/app.hpp"
#include "platform/headless.hpp"
#include "state/app_state.hpp"

namespace signin_test {

// What the stand-in service answers; changeable while it runs.
struct ServiceScript {
  int start_status = 200;
  // Empty: {"authorization_url": <root>/authorize?client=desktop}.
  std::string start_body;
  bool start_stalls = false;       // no answer at all
  bool start_body_stalls = false;  // the head, then nothing
  int exchange_status = 200;
  std::string exchange_body = R"({"ticket":"tick et&x=1","next":"/parlora?room=a b"})";
  bool exchange_stalls = false;
};

class FakeService {
 public:
  FakeService();
  // The service's base URL, with a path prefix: "<root>/svc".
  std::string base_url() const { return server_.base_url() + "/svc"; }
  std::string root() const { return server_.base_url(); }
  void change(const std::function<void(ServiceScript&)>& edit);
  std::vector<testing_http::ReceivedRequest> requests_to(const std::string& path) const;

 private:
  void handle(const testing_http::ReceivedRequest& request, testing_http::Exchange& exchange);
  mutable std::mutex mutex_;
  ServiceScript script_;
  testing_http::HttpTestServer server_;
};

// A headless app with the shared state (and, unless told otherwise, the main
// window) registered, running on a thread of its own.
class SignInApp {
 public:
  explicit SignInApp(const std::string& base_url, bool with_main_window = true);
  const platform::AppHandle& handle() const { return app_.handle(); }
  std::shared_ptr<state::AppState> state() const { return state::AppState::of(app_.handle()); }

 private:
  test_support::HeadlessAppThread app_;
};

// The redirect URI and state the flow sent in its start request (waits for it).
struct StartQuery {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string raw_target;
  std::string value(const std::string& key) const;
};
std::optional<StartQuery> wait_for_start(const FakeService& service);

// Waits until the flow has opened the browser; the address it opened.
std::optional<std::string> wait_for_browser();

// The browser coming back: requests redirect URI + "?" + query.
void visit_callback(const StartQuery& start, const std::string& query);

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::headless::reset(); }
  void TearDown() override { platform::headless::reset(); }
};

}  // namespace signin_test
