// The small pure parts of the sign-in: tokens, answer reading, error texts.
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "oauth/http_error.hpp"
#include "oauth/service_responses.hpp"
#include "oauth/tokens.hpp"

using testing::StartsWith;

namespace {

bool all_base64url(const std::string& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST(Tokens, Base64UrlVectors) {
  // RFC 4648 test vectors, unpadded, plus the two characters that differ
  // from standard base64.
  EXPECT_EQ(oauth::base64url(""), "");
  EXPECT_EQ(oauth::base64url("f"), "Zg");
  EXPECT_EQ(oauth::base64url("fo"), "Zm8");
  EXPECT_EQ(oauth::base64url("foo"), "Zm9v");
  EXPECT_EQ(oauth::base64url("foob"), "Zm9vYg");
  EXPECT_EQ(oauth::base64url("fooba"), "Zm9vYmE");
  EXPECT_EQ(oauth::base64url("foobar"), "Zm9vYmFy");
  EXPECT_EQ(oauth::base64url("\xfb\xff\xbf"), "-_-_");
}

TEST(Tokens, CodeChallengeMatchesThePkceExample) {
  // RFC 7636 appendix B.
  EXPECT_EQ(oauth::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Tokens, RandomTokenLengthsAlphabetAndFreshness) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto verifier = oauth::random_token(64);
    auto state = oauth::random_token(24);
    ASSERT_TRUE(verifier && state);
    EXPECT_EQ(verifier->size(), 86u);
    EXPECT_EQ(state->size(), 32u);
    EXPECT_TRUE(all_base64url(*verifier)) << *verifier;
    EXPECT_TRUE(all_base64url(*state)) << *state;
    auto challenge = oauth::code_challenge(*verifier);
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_TRUE(all_base64url(challenge));
    seen.insert(*verifier);
    seen.insert(*state);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(oauth::random_token(1)->size(), 2u);
  EXPECT_EQ(oauth::random_token(2)->size(), 3u);
}

struct ReadCase {
  const char* body;
  // Empty: accepted.
  std::string problem;
};

TEST(ServiceResponses, StartResponseStrictReading) {
  for (const auto& c : std::vector<ReadCase>{
           {R"({"authorization_url":"https://a.example/x"})", ""},
           {R"({"authorization_url":"https://a.example/x","extra":[1,{"authorization_url":2}],"n":null})", ""},
           {R"( {"other":1} )", "Failed to read JSON: missing member 'authorization_url'"},
           {R"({"authorization_url":"a","authorization_url":"b"})", "Failed to read JSON: duplicate member 'authorization_url'"},
           {R"({"authorization_url":5})", "Failed to read JSON: member 'authorization_url' must be a string, found a number"},
           {R"({"authorization_url":null})", "Failed to read JSON: member 'authorization_url' must be a string, found null"},
           {R"({"authorization_url":["x"]})", "Failed to read JSON: member 'authorization_url' must be a string, found an array"},
           {R"(["authorization_url"])", "Failed to read JSON: expected a JSON object, found an array"},
           {R"("x")", "Failed to read JSON: expected a JSON object, found a string"},
       }) {
    auto r = oauth::read_start_response(c.body);
    if (c.problem.empty()) {
      ASSERT_TRUE(r.has_value()) << c.body << ": " << r.error();
    } else {
      ASSERT_FALSE(r.has_value()) << c.body;
      EXPECT_EQ(r.error(), c.problem) << c.body;
    }
  }
  EXPECT_EQ(oauth::read_start_response(R"({"authorization_url":"https://a.example/\u00e9"})")->authorization_url,
            "https://a.example/\xC3\xA9");
}

TEST(ServiceResponses, NotJsonIsDescribedByTheReader) {
  for (const char* body : {"", "not json", R"({"authorization_url":"x"} trailing)", R"({"authorization_url":"x")",
                           "{\"authorization_url\":\"\xFF\"}"}) {
    auto r = oauth::read_start_response(body);
    ASSERT_FALSE(r.has_value()) << body;
    EXPECT_THAT(r.error(), StartsWith("Failed to read JSON: parse error at line ")) << body;
  }
}

// The reader's own text quotes what it read last; a ticket or an address
// cut off mid-value must not reach an error text.
TEST(ServiceResponses, ReadingErrorsNeverQuoteTheAnswer) {
  for (const char* body : {R"({"ticket":"SECRETticket)", R"({"ticket":"SECRETticket\u12)",
                           "{\"ticket\":\"SECRETticket\x01\"}", R"({"next":"/p","ticket":SECRETticket})",
                           R"({"ticket":"t","next":"/p"} SECRETticket)", R"({"ticket":"t","next":"/p",SECRETticket)"}) {
    auto r = oauth::read_exchange_response(body);
    ASSERT_FALSE(r.has_value()) << body;
    EXPECT_THAT(r.error(), StartsWith("Failed to read JSON: parse error at line 1, column ")) << body;
    EXPECT_EQ(r.error().find("SECRET"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("last read"), std::string::npos) << r.error();
  }
}

TEST(ServiceResponses, ExchangeResponseNeedsTicketAndNext) {
  auto ok = oauth::read_exchange_response(R"({"next":"/parlora","ticket":"t&x=1 y","more":true})");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->ticket, "t&x=1 y");
  EXPECT_EQ(ok->next, "/parlora");
  EXPECT_EQ(oauth::read_exchange_response(R"({"ticket":"t"})").error(), "Failed to read JSON: missing member 'next'");
  EXPECT_EQ(oauth::read_exchange_response(R"({"next":"n"})").error(), "Failed to read JSON: missing member 'ticket'");
  EXPECT_EQ(oauth::read_exchange_response(R"({"ticket":"t","next":"n","ticket":"u"})").error(),
            "Failed to read JSON: duplicate member 'ticket'");
  EXPECT_EQ(oauth::read_exchange_response(R"({"ticket":true,"next":"n"})").error(),
            "Failed to read JSON: member 'ticket' must be a string, found a boolean");
}

TEST(HttpError, ErrorStatusWithTrimmedBodyOrClientDescription) {
  net::Failure status;
  status.kind = net::Failure::Kind::Status;
  status.status = 503;
  status.body = " \r\n\t Service down\n for now \u3000\n";
  status.message = "client text";
  EXPECT_EQ(oauth::http_error(status).message, "server returned HTTP 503: Service down\n for now");

  status.status = 400;
  status.body = "";
  EXPECT_EQ(oauth::http_error(status).message, "server returned HTTP 400: ");
  status.body = "  \n ";
  EXPECT_EQ(oauth::http_error(status).message, "server returned HTTP 400: ");

  net::Failure transport;
  transport.kind = net::Failure::Kind::Transport;
  transport.message = "Couldn't connect to server";
  EXPECT_EQ(oauth::http_error(transport).message, "Couldn't connect to server");
}

}  // namespace
