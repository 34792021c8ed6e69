#include "oauth/callback_listener.hpp"

#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "oauth/io_error.hpp"
#include "text/trim.hpp"
#include "text/utf8.hpp"
#include "url/url.hpp"

namespace oauth {
namespace {

constexpr auto kPollPause = std::chrono::milliseconds(50);
constexpr auto kReadTimeLimit = std::chrono::seconds(5);
constexpr std::size_t kReadChunk = 1024;
constexpr std::size_t kHeadCap = 16384;
constexpr std::string_view kTargetBase = "http://127.0.0.1";
constexpr std::string_view kCallbackPath = "/callback";

// Reads until the peer stops, a read fails or times out, the blank line
// after the head arrives, or more than the cap is held.
std::string read_head(platform::LoopbackConnection& connection) {
  std::string head;
  char buffer[kReadChunk];
  for (;;) {
    auto n = connection.receive(buffer);
    if (!n || *n == 0) break;
    head.append(buffer, *n);
    if (head.size() >= 4 && head.find("\r\n\r\n") != std::string::npos) break;
    if (head.size() > kHeadCap) break;
  }
  return head;
}

// The words of the request line, split at runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0, word_start = std::string_view::npos;
  while (i < line.size()) {
    const std::size_t at = i;
    const text::Utf8Sequence seq = text::decode_utf8_at(line, i);
    i += seq.length;
    const bool space = text::is_unicode_white_space(seq.code_point);
    if (space && word_start != std::string_view::npos) {
      words.push_back(line.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(line.substr(word_start));
  return words;
}

std::string_view request_line(std::string_view head) {
  std::size_t lf = head.find('\n');
  if (lf == std::string_view::npos) return head;
  std::string_view line = head.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

struct Decision {
  std::string_view status;
  std::string_view message;
  // Empty while the wait goes on.
  std::optional<platform::Result<Callback>> result;
};

Decision decide(std::string_view head_bytes) {
  const std::string head = text::decode_utf8_lossy(head_bytes);
  const auto words = split_words(request_line(head));
  if (words.size() < 2 || words[0] != "GET") return {STATUS_BAD_REQUEST, MESSAGE_MALFORMED, std::nullopt};

  std::string target_text(kTargetBase);
  target_text += words[1];
  auto target = url::Url::parse(target_text);
  if (!target || target->pathname() != kCallbackPath) return {STATUS_NOT_FOUND, MESSAGE_NOT_FOUND, std::nullopt};

  std::map<std::string, std::string> query;
  for (auto& [key, value] : url::form::parse(target->query().value_or(""))) query[key] = std::move(value);
  auto find = [&](const char* key) -> const std::string* {
    auto it = query.find(key);
    return it == query.end() ? nullptr : &it->second;
  };

  if (const auto* error = find("error"))
    return {STATUS_BAD_REQUEST, MESSAGE_CANCELLED,
            std::unexpected(io_error("provider returned error: " + *error))};
  const auto* code = find("code");
  if (!code)
    return {STATUS_BAD_REQUEST, MESSAGE_MISSING_CODE, std::unexpected(io_error("callback did not include a code"))};
  const auto* state = find("state");
  if (!state)
    return {STATUS_BAD_REQUEST, MESSAGE_MISSING_STATE, std::unexpected(io_error("callback did not include a state"))};
  const auto* flow = find("flow");
  if (!flow)
    return {STATUS_BAD_REQUEST, MESSAGE_MISSING_FLOW, std::unexpected(io_error("callback did not include a flow"))};
  return {STATUS_OK, MESSAGE_COMPLETE, Callback{*code, *state, *flow}};
}

}  // namespace

std::string answer_bytes(std::string_view status, std::string_view message) {
  std::string page =
      "<!doctype html><meta charset=\"utf-8\"><title>Nuvra Parlora</title><body "
      "style=\"font-family:system-ui,sans-serif;margin:3rem;max-width:36rem\"><h1>Nuvra Parlora</h1><p>";
  page += message;
  page += "</p></body>";
  std::string answer = "HTTP/1.1 ";
  answer += status;
  answer += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  answer += std::to_string(page.size());
  answer += "\r\nConnection: close\r\n\r\n";
  answer += page;
  return answer;
}

void respond(platform::LoopbackConnection& connection, std::string_view status, std::string_view message) {
  // A peer that has gone away needs no answer.
  (void)connection.send_all(answer_bytes(status, message));
}

namespace {

platform::Result<Callback> serve_until_callback(LoopbackListener& listener, std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(io_error("timed out waiting for the browser sign-in"));

    // The listener never waits; an accepted connection does, within its read time limit.
    auto accepted = listener.accept();
    if (!accepted) return std::unexpected(accepted.error());
    if (!*accepted) {
      std::this_thread::sleep_for(kPollPause);
      continue;
    }
    platform::LoopbackConnection& connection = **accepted;

    if (!connection.set_read_time_limit(kReadTimeLimit)) {
      respond(connection, STATUS_BAD_REQUEST, MESSAGE_MALFORMED);
      continue;
    }

    Decision decision = decide(read_head(connection));
    respond(connection, decision.status, decision.message);
    if (decision.result) return std::move(*decision.result);
  }
}

}  // namespace

platform::Result<Callback> wait_for_callback(LoopbackListener listener, std::chrono::milliseconds time_limit) {
  auto result = serve_until_callback(listener, time_limit);
  // Later connections to the port are refused from here on.
  listener.close();
  return result;
}

}  // namespace oauth
