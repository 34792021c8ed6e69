// Posted page-command messages are read within their size and depth bounds:
// too much is refused with an answer the page can see, never a crash.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../platform/common/invoke_bridge.hpp"

namespace {

using platform::kMaxInvokeMessageBytes;
using platform::kMaxInvokeMessageDepth;

std::string message_with_args(const std::string& args) {
  return R"({"key":"doc","id":7,"command":"set_ptt_binding","args":)" + args + "}";
}

// Arguments `levels` deep (an object holding nested arrays); the message
// object is level 1.
std::string nested_args(std::size_t levels) {
  return message_with_args(R"({"a":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}");
}

std::string unclosed_objects(std::size_t levels) {
  std::string args;
  for (std::size_t i = 0; i < levels; ++i) args += R"({"a":)";
  return R"({"key":"doc","id":7,"command":"set_ptt_binding","args":)" + args;
}

// The answers outlive the call: a call dropped unanswered still answers the
// page when it goes.
struct Posted {
  std::shared_ptr<std::vector<std::string>> answers = std::make_shared<std::vector<std::string>>();
  std::optional<platform::Invoke> call;
};

Posted post(const std::string& text) {
  Posted posted;
  posted.call = platform::page_call_from_message(
      text, "main", [answers = posted.answers](std::string script) { answers->push_back(std::move(script)); });
  return posted;
}

TEST(InvokeLimits, DepthIsBoundedWhileReading) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"at the limit", nested_args(kMaxInvokeMessageDepth - 1), true},
      {"one past the limit", nested_args(kMaxInvokeMessageDepth), false},
      // What once overflowed the stack while the arguments were copied.
      {"a hundred thousand levels", nested_args(100000), false},
      {"objects, never closed", unclosed_objects(50000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Posted posted = post(c.text);
    EXPECT_EQ(posted.call.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(posted.answers->empty());
      continue;
    }
    // The key and id came before the arguments: the top document hears why.
    ASSERT_EQ(posted.answers->size(), 1u);
    EXPECT_EQ((*posted.answers)[0],
              R"(window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer("doc",7,false,"command message nests deeper than )" +
                  std::to_string(kMaxInvokeMessageDepth) + R"( levels");)");
  }
}

TEST(InvokeLimits, SizeIsBoundedAndTheCallStillAnswered) {
  std::string big = message_with_args(R"({"token":")" + std::string(kMaxInvokeMessageBytes, 'x') + R"("})");
  Posted posted = post(big);
  EXPECT_FALSE(posted.call);
  ASSERT_EQ(posted.answers->size(), 1u);
  EXPECT_NE((*posted.answers)[0].find(R"(("doc",7,false,"command message is larger than 1048576 bytes"))"),
            std::string::npos)
      << (*posted.answers)[0];

  // The same, with the id after the arguments: read only as far as needed,
  // and still answered.
  std::string id_last = R"({"key":"doc","args":{"t":")" + std::string(kMaxInvokeMessageBytes, 'y') + R"("},"id":9})";
  posted = post(id_last);
  ASSERT_EQ(posted.answers->size(), 1u);
  EXPECT_NE((*posted.answers)[0].find(R"(("doc",9,false,)"), std::string::npos);
}

TEST(InvokeLimits, RefusalsWithoutKeyOrIdGetNoAnswer) {
  // Nobody waits for these: only a hand-made post sends them.
  for (const std::string& text : {std::string(R"({"id":1,"args":)") + std::string(100, '['),
                                  std::string("[") + std::string(kMaxInvokeMessageBytes, ' ') + "]",
                                  std::string(R"({"key":"doc","id":-1,"args":{}})"), std::string("not json")}) {
    Posted posted = post(text);
    EXPECT_FALSE(posted.call);
    EXPECT_TRUE(posted.answers->empty()) << text.substr(0, 40);
  }
}

TEST(InvokeLimits, AcceptedArgumentsAreTheMessagesOwn) {
  Posted posted = post(R"({"key":"doc","id":3,"command":"set_ptt_binding","args":{"token":"key:F9","n":[1,{"b":null}],"token":"key:F8"}})");
  ASSERT_TRUE(posted.call);
  EXPECT_EQ(posted.call->command, "set_ptt_binding");
  // A repeated member keeps its last value, as every JSON reader of ours does.
  EXPECT_EQ(posted.call->args, nlohmann::json::parse(R"({"token":"key:F8","n":[1,{"b":null}]})"));
  posted.call->responder.resolve(nullptr);
  ASSERT_EQ(posted.answers->size(), 1u);
  EXPECT_EQ((*posted.answers)[0], R"(window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer("doc",3,true,null);)");
}

}  // namespace
