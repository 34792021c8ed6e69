#pragma once
// Who may capture what in a window, the same on every web view: the
// microphone goes without a question to the top document of the service's
// origin; its camera and screen need the user's Yes, asked once per kind and
// kept until the program ends; everything else, and anything a frame or
// another origin asks for, is refused without a question. Nothing is saved
// in the web profile: the answers live in this object only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.hpp"
#include "platform/media_request.hpp"

namespace platform {

enum class MediaDecision { Grant, Ask, Deny };

// The rules alone. `service_url` is the window's first page; a request that
// asks for nothing is refused.
MediaDecision decide_media_request(std::string_view service_url, const MediaRequest& request);

// The question put to the user for a request that needs one: it names the
// requesting origin and what it wants.
std::string media_question_text(const std::string& origin, bool camera, bool screen);

// The rules for one window plus the answers given so far.
class MediaPermissions {
 public:
  // `post` runs a task on the main thread; `ask` puts a Yes/No question
  // (any thread; true for Yes), the backend's own dialog unless given.
  using Post = std::function<void(std::function<void()>)>;
  using Ask = std::function<bool(const std::string& title, const std::string& text)>;
  MediaPermissions(std::string service_url, Post post, Ask ask = ask_yes_no);

  // Main thread. `answer` runs once, on the main thread (not at all when the
  // main loop ends before the user answers): at once
  // when the rules or a kept answer decide, otherwise after the question,
  // which is asked on a thread of its own so the web view's event never
  // waits in a modal loop. Requests that arrive while the same question is
  // open share its answer.
  void request(const MediaRequest& request, std::function<void(bool granted)> answer);

 private:
  struct Answers {
    // Keyed by kind ("camera", "screen"): true for Yes.
    std::map<std::string, bool> kept;
    // Open questions by kinds asked, with the answers waiting for them.
    std::map<std::string, std::vector<std::function<void(bool)>>> waiting;
  };

  std::string service_url_;
  Post post_;
  Ask ask_;
  std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

}  // namespace platform
