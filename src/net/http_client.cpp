#include "net/http_client.hpp"
#include "net/test_trust.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <system_error>
#include <memory>
#include <mutex>

namespace net {
namespace {

constexpr long kMaxRedirects = 10;

std::mutex test_trust_mutex;
std::string test_trust_pem;

std::string test_trust() {
  std::lock_guard lock(test_trust_mutex);
  return test_trust_pem;
}

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      // Without the library's global state no request can work; every later
      // curl_easy_init then fails and reports it per request.
    }
  });
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view strip_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The scheme of a redirect's Location, lower-cased; empty for a relative
// reference, which keeps the scheme of the address it came from.
std::string location_scheme(std::string_view location) {
  auto colon = location.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = location[i];
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    scheme += c;
  }
  return scheme;
}

// The status code of a status line such as "HTTP/1.1 302 Found".
long status_of(std::string_view line) {
  auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) code = code * 10 + (line[i] - '0');
  return code;
}

// What one transfer collects while curl runs it.
struct Transfer {
  CURL* curl = nullptr;
  const HeadReceiver* on_head = nullptr;
  const BlockReceiver* on_block = nullptr;  // null: collect the body in `body`
  std::size_t max_body = kDefaultMaxBody;

  std::optional<std::string> content_length;  // of the latest answer head
  bool head_delivered = false;
  bool error_status = false;
  long status = 0;
  bool aborted = false;
  long answer_status = 0;  // of the answer whose head is arriving
  bool redirect_refused = false;
  bool body_too_large = false;
  std::string body;
  std::string error_body;

  Head head() const { return Head{status, content_length}; }

  // Runs at the first body byte (or at the end for an empty body): the
  // head of the final answer is complete by then.
  void settle_head() {
    if (head_delivered) return;
    head_delivered = true;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    status = code;
    error_status = status >= 400;
    if (!error_status && on_head && *on_head) (*on_head)(head());
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each answer (a redirect, an interim 100, the final one) starts with its
  // status line; only the last answer's headers count.
  if (line.starts_with("HTTP/")) {
    t->content_length.reset();
    t->answer_status = status_of(line);
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  const std::string_view name = line.substr(0, colon);
  if (iequals(name, "Content-Length")) {
    t->content_length = std::string(strip_ows(line.substr(colon + 1)));
  } else if (iequals(name, "Location") && t->answer_status >= 300 && t->answer_status < 400) {
    // A redirect may keep or raise the scheme, never lower it: what was
    // asked for over TLS is never fetched in the clear.
    char* current = nullptr;
    curl_easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &current);
    const std::string scheme = location_scheme(strip_ows(line.substr(colon + 1)));
    if (current && location_scheme(current) == "https" && !scheme.empty() && scheme != "https") {
      t->redirect_refused = true;
      return 0;
    }
  }
  return size * count;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->settle_head();
  std::string_view block(data, n);
  if (t->error_status) {
    if (t->error_body.size() >= kMaxErrorBody) return CURL_WRITEFUNC_ERROR;
    t->error_body.append(block.substr(0, kMaxErrorBody - t->error_body.size()));
    return n;
  }
  if (t->on_block) {
    if (!(*t->on_block)(block)) {
      t->aborted = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return n;
  }
  if (block.size() > t->max_body - t->body.size()) {
    t->body_too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->body.append(block);
  return n;
}

// The library's text for the code, its detail for this transfer, and the
// operating system's word on the last socket error when it had one.
std::string describe(CURL* curl, CURLcode code, const char* detail) {
  std::string message = curl_easy_strerror(code);
  std::string_view d = strip_ows(detail ? detail : "");
  if (!d.empty() && d != message) {
    message += ": ";
    message += d;
  }
  long os_errno = 0;
  if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0) {
    std::string os_text = std::system_category().message(static_cast<int>(os_errno));
    if (message.find(os_text) == std::string::npos) message += " (" + os_text + ")";
  }
  return message;
}

Failure transport_failure(std::string message) {
  Failure f;
  f.kind = Failure::Kind::Transport;
  f.message = std::move(message);
  return f;
}

Outcome perform(const Request& request, const HeadReceiver* on_head, const BlockReceiver* on_block) {
  init_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(transport_failure("could not create an HTTP transfer"));
  CURL* c = curl.get();

  Transfer t;
  t.curl = c;
  t.on_head = on_head;
  t.on_block = on_block;
  t.max_body = request.max_body;

  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Worker threads: no signals for time-outs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count() > 0 ? request.time_limit.count() : 1));
  // Peer and host name are always verified against the system's roots.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string trusted = test_trust();
  if (!trusted.empty()) {
    curl_blob blob{const_cast<char*>(trusted.data()), trusted.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
  } headers;
  auto add_header = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(headers.list, line.c_str())) headers.list = grown;
  };
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);

  if (request.method == Method::Post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (!request.content_type.empty()) add_header("Content-Type: " + request.content_type);
    // Send the body at once instead of waiting for "100 Continue".
    add_header("Expect:");
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  if (headers.list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);

  CURLcode code = curl_easy_perform(c);

  if (t.aborted) {
    Failure f;
    f.kind = Failure::Kind::Aborted;
    f.message = "the transfer was stopped by its receiver";
    return std::unexpected(std::move(f));
  }
  if (code == CURLE_OK) t.settle_head();
  if (!t.head_delivered) {
    // A failure before any body byte; the head may still have said 4xx/5xx.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      t.status = status;
      t.error_status = true;
    }
  }
  if (t.error_status) {
    Failure f;
    f.kind = Failure::Kind::Status;
    f.status = t.status;
    // A body that could not be read completely is no body at all.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.error_body.size() >= kMaxErrorBody))
      f.body = std::move(t.error_body);
    f.message = "server returned HTTP status " + std::to_string(t.status);
    return std::unexpected(std::move(f));
  }
  if (t.redirect_refused) return std::unexpected(transport_failure("refused a redirect from https to http"));
  if (t.body_too_large) {
    Failure f = transport_failure("answer body is larger than " + std::to_string(request.max_body) + " bytes");
    f.while_reading_body = true;
    return std::unexpected(std::move(f));
  }
  if (code != CURLE_OK) {
    Failure f = transport_failure(describe(c, code, error_buffer));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    f.while_reading_body = t.head_delivered || (status >= 200 && status < 300);
    return std::unexpected(std::move(f));
  }

  Response r;
  r.head = t.head();
  r.body = std::move(t.body);
  return r;
}

}  // namespace

void trust_only_for_tests(std::string ca_pem) {
  std::lock_guard lock(test_trust_mutex);
  test_trust_pem = std::move(ca_pem);
}

Outcome fetch(const Request& request) { return perform(request, nullptr, nullptr); }

Outcome fetch_streamed(const Request& request, const HeadReceiver& on_head, const BlockReceiver& on_block) {
  return perform(request, &on_head, &on_block);
}

Outcome get(std::string url, std::chrono::milliseconds time_limit, std::size_t max_body,
            std::vector<std::pair<std::string, std::string>> headers) {
  Request r;
  r.method = Method::Get;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.time_limit = time_limit;
  r.max_body = max_body;
  return fetch(r);
}

Outcome post(std::string url, std::string body, std::string content_type, std::chrono::milliseconds time_limit,
             std::size_t max_body) {
  Request r;
  r.method = Method::Post;
  r.url = std::move(url);
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  r.time_limit = time_limit;
  r.max_body = max_body;
  return fetch(r);
}

}  // namespace net
