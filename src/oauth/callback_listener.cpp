#include "oauth/callback_listener.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "oauth/io_error.hpp"
#include "text/trim.hpp"
#include "text/utf8.hpp"
#include "url/url.hpp"

namespace oauth {
namespace {

constexpr auto kReadTimeLimit = std::chrono::seconds(5);
constexpr std::size_t kReadChunk = 1024;
constexpr std::size_t kHeadCap = 16384;
constexpr std::string_view kTargetBase = "http://127.0.0.1";
constexpr std::string_view kCallbackPath = "/callback";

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

// Equal without telling, by how long the comparison took, how much of the
// secret matched.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Decision decide(std::string_view head_bytes, std::string_view expected_state) {
  const std::string head = text::decode_utf8_lossy(head_bytes);
  const auto words = split_words(request_line(head));
  if (words.size() < 2 || words[0] != "GET") return {kStatusBadRequest, kMessageMalformed, std::nullopt};

  std::string target_text(kTargetBase);
  target_text += words[1];
  auto target = url::Url::parse(target_text);
  if (!target || target->pathname() != kCallbackPath) return {kStatusNotFound, kMessageNotFound, std::nullopt};

  std::map<std::string, std::string> query;
  for (auto& [key, value] : url::form::parse(target->query().value_or(""))) query[key] = std::move(value);
  auto find = [&](const char* key) -> const std::string* {
    auto it = query.find(key);
    return it == query.end() ? nullptr : &it->second;
  };

  // Only the browser that was sent off with the flow's state can end the
  // wait, with a success or an error alike.
  const auto* state = find("state");
  if (!state) return {kStatusBadRequest, kMessageMissingState, std::nullopt};
  if (!same_secret(*state, expected_state)) return {kStatusBadRequest, kMessageStateMismatch, std::nullopt};

  if (const auto* error = find("error"))
    return {kStatusBadRequest, kMessageCancelled,
            std::unexpected(io_error("provider returned error: " + *error))};
  const auto* code = find("code");
  if (!code)
    return {kStatusBadRequest, kMessageMissingCode, std::unexpected(io_error("callback did not include a code"))};
  const auto* flow = find("flow");
  if (!flow)
    return {kStatusBadRequest, kMessageMissingFlow, std::unexpected(io_error("callback did not include a flow"))};
  return {kStatusOk, kMessageComplete, Callback{*code, *state, *flow}};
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

using Clock = std::chrono::steady_clock;

// A connection whose request head is still arriving.
struct Reading {
  platform::LoopbackConnection connection;
  std::string head;
  // Reset by every read that brings data.
  Clock::time_point read_deadline;
  bool done = false;
};

// Takes what has arrived. Done once the peer stops, a read fails, the blank
// line after the head is in, or more than the cap is held.
void read_waiting(Reading& r, Clock::time_point now) {
  char buffer[kReadChunk];
  while (!r.done) {
    auto n = r.connection.receive_waiting(buffer);
    if (n && !*n) return;  // nothing more for now
    if (!n || **n == 0) {
      r.done = true;
      return;
    }
    r.head.append(buffer, **n);
    r.read_deadline = now + kReadTimeLimit;
    if (r.head.size() >= 4 && r.head.find("\r\n\r\n") != std::string::npos) r.done = true;
    if (r.head.size() > kHeadCap) r.done = true;
  }
}

// Answers a connection from what it sent; the callback's result when the
// request ends the wait.
std::optional<platform::Result<Callback>> answer(Reading& r, std::string_view expected_state) {
  Decision decision = decide(r.head, expected_state);
  respond(r.connection, decision.status, decision.message);
  return std::move(decision.result);
}

platform::Result<Callback> serve_until_callback(LoopbackListener& listener, std::string_view expected_state,
                                                std::chrono::milliseconds time_limit) {
  const auto deadline = Clock::now() + time_limit;
  std::deque<Reading> open;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return std::unexpected(io_error("timed out waiting for the browser sign-in"));

    // At most a full set per round, so a flood of connections cannot keep
    // the deadline from being tested.
    for (std::size_t n = 0; n < kCallbackConnectionLimit; ++n) {
      auto accepted = listener.accept();
      if (!accepted) return std::unexpected(accepted.error());
      if (!*accepted) break;
      if (open.size() == kCallbackConnectionLimit) {
        // The one held longest goes on with what it has, as if its read had failed.
        if (auto result = answer(open.front(), expected_state)) return std::move(*result);
        open.pop_front();
      }
      open.push_back(Reading{std::move(**accepted), {}, now + kReadTimeLimit});
    }

    for (Reading& r : open) {
      read_waiting(r, now);
      if (now >= r.read_deadline) r.done = true;
    }
    for (Reading& r : open)
      if (r.done)
        if (auto result = answer(r, expected_state)) return std::move(*result);
    std::erase_if(open, [](const Reading& r) { return r.done; });

    auto wake = deadline;
    std::vector<const platform::LoopbackConnection*> watched;
    watched.reserve(open.size());
    for (const Reading& r : open) {
      wake = std::min(wake, r.read_deadline);
      watched.push_back(&r.connection);
    }
    const auto pause = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
    if (auto waited = listener.wait(watched, std::max(pause, std::chrono::milliseconds(0))); !waited)
      return std::unexpected(waited.error());
  }
}

}  // namespace

platform::Result<Callback> wait_for_callback(LoopbackListener listener, std::string_view expected_state,
                                             std::chrono::milliseconds time_limit) {
  auto result = serve_until_callback(listener, expected_state, time_limit);
  // Later connections to the port are refused from here on; connections
  // still being read are closed unanswered.
  listener.close();
  return result;
}

}  // namespace oauth
