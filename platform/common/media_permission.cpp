/*
 * Turns a page's wish to capture into an answer. MediaPermissions::request first applies
 * decide_media_request, then looks at the answers already kept, and only then joins an open
 * question or opens a new one. The question runs on a detached thread that holds the answers
 * through a shared_ptr, so they outlive the window's object if need be. Its result is posted back,
 * which keeps both maps on the thread that runs the posted tasks.
 */
#include "media_permission.hpp"

#include <thread>
#include <utility>

#include "url/url.hpp"

namespace platform {

namespace {

// "null" for an opaque origin and for text that is no URL: neither matches.
std::string origin_of(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return "null";
  return parsed->origin();
}

bool asks_for_anything(const MediaRequest& request) {
  return request.microphone || request.camera || request.screen || request.other;
}

// The kinds a question covers, as the key its answer is kept under.
std::vector<std::string> asked_kinds(const MediaRequest& request) {
  std::vector<std::string> kinds;
  if (request.camera) kinds.emplace_back("camera");
  if (request.screen) kinds.emplace_back("screen");
  return kinds;
}

// Camera and screen together give "camera+screen". asked_kinds has a fixed order, so equal
// requests share one key.
std::string joined(const std::vector<std::string>& kinds) {
  std::string key;
  for (const auto& kind : kinds) key += (key.empty() ? "" : "+") + kind;
  return key;
}

}  // namespace

MediaDecision decide_media_request(std::string_view service_url, const MediaRequest& request) {
  if (!request.top_document || request.other || !asks_for_anything(request)) {
    return MediaDecision::Deny;
  }
  std::string service = origin_of(service_url);
  // Two opaque origins would compare equal as "null", so the service's own origin is checked for
  // that first.
  if (service == "null" || origin_of(request.origin) != service) return MediaDecision::Deny;
  if (request.camera || request.screen) return MediaDecision::Ask;
  return MediaDecision::Grant;
}

std::string media_question_text(const std::string& origin, bool camera, bool screen) {
  std::string what = camera && screen ? "your camera and your screen"
                     : camera         ? "your camera"
                                      : "your screen";
  return origin + " wants to use " + what +
         ".\n\nAllow it? The answer holds until Nuvra Parlora quits.";
}

MediaPermissions::MediaPermissions(std::string service_url, Post post, Ask ask)
    : service_url_(std::move(service_url)), post_(std::move(post)), ask_(std::move(ask)) {}

void MediaPermissions::request(const MediaRequest& request,
                               std::function<void(bool granted)> answer) {
  switch (decide_media_request(service_url_, request)) {
    case MediaDecision::Grant:
      answer(true);
      return;
    case MediaDecision::Deny:
      answer(false);
      return;
    case MediaDecision::Ask:
      break;
  }

  auto kinds = asked_kinds(request);
  bool all_kept = true;
  // With a Yes kept for the camera and nothing for the screen, a request for both asks about both
  // again.
  for (const auto& kind : kinds) {
    auto kept = answers_->kept.find(kind);
    if (kept == answers_->kept.end()) {
      all_kept = false;
    } else if (!kept->second) {
      // One No refuses the whole request: an engine grants all of it or none.
      answer(false);
      return;
    }
  }
  if (all_kept) {
    answer(true);
    return;
  }

  std::string key = joined(kinds);
  auto& waiting = answers_->waiting[key];
  waiting.push_back(std::move(answer));
  if (waiting.size() > 1) return;  // the same question is open already

  std::string text = media_question_text(origin_of(request.origin), request.camera, request.screen);
  std::thread([answers = answers_, post = post_, ask = ask_, kinds = std::move(kinds), key, text] {
    bool yes = ask("Nuvra Parlora", text);
    post([answers, kinds, key, yes] {
      for (const auto& kind : kinds) answers->kept[kind] = yes;
      // The waiters are taken out and the key erased before any of them runs, so one that calls
      // request() again finds the new answer kept and no question open.
      auto waiters = std::move(answers->waiting[key]);
      answers->waiting.erase(key);
      for (auto& waiter : waiters) waiter(yes);
    });
  }).detach();
}

}  // namespace platform
