// What a web view does with the texts its page posts, and the scripts that
// carry the answers back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "invoke_bridge.hpp"

namespace {

using nlohmann::json;

struct Answer {
  bool ok;
  json value;
};

struct MessageCase {
  const char* name;
  std::string text;
  // Set: a page call reaches the product with these.
  std::optional<std::string> command;
  json args;
  // Set: answered at once, without the product (the id says where).
  std::optional<std::string> rejection;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class PageMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(PageMessages, BecomeCallsOrAnswersOrNothing) {
  const auto& c = GetParam();
  std::vector<std::string> scripts;
  auto call = platform::page_call_from_message(c.text, "main", [&](std::string s) { scripts.push_back(std::move(s)); });
  if (c.command) {
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->command, *c.command);
    EXPECT_EQ(call->args, c.args);
    EXPECT_EQ(call->window_label, "main");
    EXPECT_TRUE(scripts.empty());
    call->responder.resolve({{"fine", true}});
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], R"(window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer("k1",7,true,{"fine":true});)");
    return;
  }
  EXPECT_FALSE(call.has_value());
  if (c.rejection) {
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer(\"k1\",7,false,\"" +
                              *c.rejection + "\");");
  } else {
    // Nobody to answer: the page never posts this.
    EXPECT_TRUE(scripts.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, PageMessages,
    testing::Values(
        MessageCase{"Valid", R"({"key":"k1","id":7,"command":"get_settings","args":{"a":[1]}})", "get_settings",
                    json{{"a", {1}}}, std::nullopt},
        MessageCase{"NullArgumentsAreAnEmptyObject", R"({"key":"k1","id":7,"command":"c","args":null})", "c",
                    json::object(), std::nullopt},
        MessageCase{"MissingArgumentsAreAnEmptyObject", R"({"key":"k1","id":7,"command":"c"})", "c", json::object(),
                    std::nullopt},
        MessageCase{"CommandNotAString", R"({"key":"k1","id":7,"command":42,"args":{}})", std::nullopt, nullptr,
                    "command name must be a string"},
        MessageCase{"MissingCommand", R"({"key":"k1","id":7,"args":{}})", std::nullopt, nullptr,
                    "command name must be a string"},
        MessageCase{"ArrayArguments", R"({"key":"k1","id":7,"command":"c","args":[1,2]})", std::nullopt, nullptr,
                    "command arguments must be an object"},
        MessageCase{"MissingKey", R"({"id":7,"command":"c","args":{}})", std::nullopt, nullptr, std::nullopt},
        MessageCase{"KeyNotAString", R"({"key":1,"id":7,"command":"c","args":{}})", std::nullopt, nullptr,
                    std::nullopt},
        MessageCase{"NegativeId", R"({"key":"k1","id":-7,"command":"c","args":{}})", std::nullopt, nullptr,
                    std::nullopt},
        MessageCase{"FractionalId", R"({"key":"k1","id":7.5,"command":"c","args":{}})", std::nullopt, nullptr,
                    std::nullopt},
        MessageCase{"IdAsText", R"({"key":"k1","id":"7","command":"c","args":{}})", std::nullopt, nullptr,
                    std::nullopt},
        MessageCase{"NotJson", R"({"key":"k1","id":7,)", std::nullopt, nullptr, std::nullopt},
        MessageCase{"NotAnObject", R"([1,2])", std::nullopt, nullptr, std::nullopt}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// An answer is a script literal whatever it holds: broken UTF-8 becomes
// U+FFFD rather than losing the answer, and nothing the value holds can end
// the script early.
TEST(BridgeAnswers, AreSafeScriptLiterals) {
  platform::InvokeMessage call{"k\"1", 9, {}, {}};
  EXPECT_EQ(platform::invoke_answer_script(call, true, "a\xff" "b"),
            R"(window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer("k\"1",9,true,"a\ufffdb");)");
  EXPECT_EQ(platform::invoke_answer_script(call, false, "</script>\u2028"),
            R"(window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer("k\"1",9,false,"</script>\u2028");)");
}

// The first answer wins; a call dropped unanswered is rejected once.
TEST(BridgeAnswers, EachCallIsAnsweredOnce) {
  std::vector<std::string> scripts;
  {
    auto call = platform::page_call_from_message(R"({"key":"k1","id":7,"command":"c"})", "main",
                                                 [&](std::string s) { scripts.push_back(std::move(s)); });
    ASSERT_TRUE(call.has_value());
  }
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0],
            R"(window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer("k1",7,false,"command was dropped without an answer");)");
}

}  // namespace
