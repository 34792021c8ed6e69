#include "signin_fixture.hpp"

#include "net/http_client.hpp"
#include "settings/settings.hpp"
#include "url/url.hpp"

using namespace std::chrono_literals;

namespace signin_test {

FakeService::FakeService()
    : server_([this](const testing_http::ReceivedRequest& r, testing_http::Exchange& e) { handle(r, e); }) {}

void FakeService::change(const std::function<void(ServiceScript&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(script_);
}

std::vector<testing_http::ReceivedRequest> FakeService::requests_to(const std::string& path) const {
  std::vector<testing_http::ReceivedRequest> out;
  for (auto& r : server_.requests())
    if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r);
  return out;
}

void FakeService::handle(const testing_http::ReceivedRequest& request, testing_http::Exchange& exchange) {
  ServiceScript script;
  {
    std::lock_guard lock(mutex_);
    script = script_;
  }
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/svc/oidc/google/native/start" && request.method == "GET") {
    if (script.start_stalls) return exchange.stall();
    if (script.start_body_stalls) {
      exchange.write_raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 50\r\n\r\n{\"autho");
      return exchange.stall();
    }
    std::string body = script.start_body.empty()
                           ? R"({"authorization_url":")" + root() + R"(/authorize?client=desktop","expires_in":600})"
                           : script.start_body;
    return exchange.reply(script.start_status, body, {{"Content-Type", "application/json"}});
  }
  if (path == "/svc/oidc/google/native/exchange" && request.method == "POST") {
    if (script.exchange_stalls) return exchange.stall();
    return exchange.reply(script.exchange_status, script.exchange_body, {{"Content-Type", "application/json"}});
  }
  exchange.reply(404, "no such route");
}

namespace {

platform::Builder signin_builder(const std::string& base_url, bool with_main_window) {
  platform::Builder builder;
  builder.setup([base_url, with_main_window](const platform::AppHandle& app) -> platform::Result<> {
    settings::Settings settings{base_url, "mouse:1"};
    app.manage(std::make_shared<state::AppState>(settings, "/nonexistent/settings.json"));
    if (with_main_window) {
      platform::WindowConfig config;
      config.label = "main";
      config.title = "Nuvra Parlora";
      config.url = base_url + "/parlora";
      config.on_navigation = [](const std::string&) { return true; };
      if (auto window = app.create_window(std::move(config)); !window) return std::unexpected(window.error());
    }
    return {};
  });
  return builder;
}

}  // namespace

SignInApp::SignInApp(const std::string& base_url, bool with_main_window)
    : app_(signin_builder(base_url, with_main_window),
           platform::AppConfig{"com.nuvra.parlora.signin-test", "Sign-in Test", "0.0", {}}) {}

std::string StartQuery::value(const std::string& key) const {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return {};
}

std::optional<StartQuery> wait_for_start(const FakeService& service) {
  std::optional<StartQuery> found;
  platform::headless::wait_until([&] {
    auto requests = service.requests_to("/svc/oidc/google/native/start");
    if (requests.empty()) return false;
    const std::string& target = requests.front().target;
    auto q = target.find('?');
    found = StartQuery{url::form::parse(q == std::string::npos ? "" : target.substr(q + 1)), target};
    return true;
  });
  return found;
}

std::optional<std::string> wait_for_browser() {
  if (!platform::headless::wait_until([] { return !platform::headless::opened_urls().empty(); })) return std::nullopt;
  return platform::headless::opened_urls().front();
}

void visit_callback(const StartQuery& start, const std::string& query) {
  // The listener answers every callback, with 200 or 400; either is fine here.
  auto answer = net::get(start.value("redirect_uri") + "?" + query, 20s, net::kDefaultMaxBody);
  if (!answer && answer.error().kind != net::Failure::Kind::Status)
    ADD_FAILURE() << "the loopback listener did not answer: " << answer.error().message;
}

}  // namespace signin_test
