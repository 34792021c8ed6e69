// Runs every case of the web-platform-tests URL data (urltestdata.json).
#include <gtest/gtest.h>

#include "test_paths.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

// Cases that are knowingly not passed, each with the reason. Every case
// passes today, so the table is empty; a listed case that passes fails the
// test, so the table cannot go stale.
struct LeftOutCase {
  const char* input;
  const char* base;  // nullptr for a null base
  const char* reason;
};
constexpr std::array<LeftOutCase, 0> kLeftOut{};

std::filesystem::path conformance_file(const char* name) { return test_paths::url_data_dir() / name; }

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

bool is_high_surrogate_escape(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return false;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at + 2])));
  const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at + 3])));
  return c == 'd' && (d == '8' || d == '9' || d == 'a' || d == 'b');
}

bool is_low_surrogate_escape(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return false;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at + 2])));
  const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at + 3])));
  return c == 'd' && (d == 'c' || d == 'd' || d == 'e' || d == 'f');
}

// The data is written for UTF-16 strings and holds lone surrogates. A browser
// turns them into U+FFFD before its parser sees them; the JSON reader
// rejects them, so they are rewritten as U+FFFD escapes first.
std::string replace_lone_surrogate_escapes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] == '\\' && i + 1 < json.size() && json[i + 1] == '\\') {
      out.append(json, i, 2);
      i += 2;
    } else if (is_high_surrogate_escape(json, i) && is_low_surrogate_escape(json, i + 6)) {
      out.append(json, i, 12);
      i += 12;
    } else if (is_high_surrogate_escape(json, i) || is_low_surrogate_escape(json, i)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.push_back(json[i]);
      ++i;
    }
  }
  return out;
}

std::string describe(const nlohmann::json& test_case) {
  std::string base = test_case["base"].is_null() ? "null" : test_case["base"].get<std::string>();
  return "input " + nlohmann::json(test_case["input"]).dump() + " base " +
         (test_case["base"].is_null() ? base : nlohmann::json(base).dump());
}

// Returns the mismatches of one case; empty when it passes.
std::vector<std::string> check_case(const nlohmann::json& test_case) {
  const std::string input = test_case["input"].get<std::string>();
  const bool expect_failure = test_case.value("failure", false);
  const auto parsed = test_case["base"].is_null()
                          ? url::Url::parse(input)
                          : url::Url::parse(input, test_case["base"].get<std::string>());
  std::vector<std::string> problems;
  if (expect_failure) {
    if (parsed) problems.push_back("expected failure, got " + parsed->href());
    return problems;
  }
  if (!parsed) {
    problems.push_back("unexpected failure: " + parsed.error().message);
    return problems;
  }
  const url::Url& u = *parsed;
  const auto expect = [&](const char* name, const std::string& actual) {
    if (!test_case.contains(name)) return;
    const std::string wanted = test_case[name].get<std::string>();
    if (actual != wanted) {
      problems.push_back(std::string(name) + ": expected " + nlohmann::json(wanted).dump() +
                         ", got " + nlohmann::json(actual).dump());
    }
  };
  expect("href", u.href());
  expect("origin", u.origin());
  expect("protocol", u.protocol());
  expect("username", u.username());
  expect("password", u.password());
  expect("host", u.host_text());
  expect("hostname", u.hostname());
  expect("port", u.port() ? std::to_string(*u.port()) : std::string());
  expect("pathname", u.pathname());
  expect("search", u.search());
  expect("hash", u.hash());
  expect("searchParams", url::form::serialize(url::form::parse(u.query().value_or(""))));
  return problems;
}

const LeftOutCase* find_left_out(const nlohmann::json& test_case) {
  for (const LeftOutCase& entry : kLeftOut) {
    const bool base_matches = entry.base == nullptr
                                  ? test_case["base"].is_null()
                                  : test_case["base"].is_string() && test_case["base"] == entry.base;
    if (test_case["input"] == entry.input && base_matches) return &entry;
  }
  return nullptr;
}

// Reads one data file; a missing file is a failure, never a skip.
nlohmann::json load_conformance_data(const char* name) {
  const std::filesystem::path file = conformance_file(name);
  std::ifstream stream(file, std::ios::binary);
  if (!stream.good()) {
    ADD_FAILURE() << "URL conformance data not found at " << file;
    return nullptr;
  }
  std::ostringstream text;
  text << stream.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
}

// The repository keeps its own copy of the data; where the shared outside
// copy is present too, the two must not drift apart.
TEST(UrlTestData, RepositoryCopyIsByteIdenticalToTheSharedOne) {
  const std::filesystem::path outside = test_paths::conformance_dir() / "url";
  std::error_code error;
  if (!std::filesystem::is_directory(outside, error)) {
    GTEST_SKIP() << "no outside copy at " << outside;
  }
  for (const char* name : {"urltestdata.json", "setters_tests.json"}) {
    const std::filesystem::path ours = conformance_file(name);
    const std::filesystem::path theirs = outside / name;
    ASSERT_TRUE(std::filesystem::is_regular_file(ours, error)) << ours;
    ASSERT_TRUE(std::filesystem::is_regular_file(theirs, error)) << theirs;
    const std::string our_bytes = read_bytes(ours);
    EXPECT_FALSE(our_bytes.empty()) << ours;
    EXPECT_TRUE(our_bytes == read_bytes(theirs)) << ours << " differs from " << theirs;
  }
}

TEST(UrlConformance, EveryCaseOfUrlTestData) {
  const nlohmann::json data = load_conformance_data("urltestdata.json");
  ASSERT_TRUE(data.is_array());

  int total = 0;
  int passed = 0;
  int left_out = 0;
  for (const nlohmann::json& test_case : data) {
    if (!test_case.is_object()) continue;  // comment lines
    ++total;
    const std::vector<std::string> problems = check_case(test_case);
    const LeftOutCase* listed = find_left_out(test_case);
    if (problems.empty()) {
      ++passed;
      EXPECT_EQ(listed, nullptr) << describe(test_case)
                                 << " passes but is listed as left out; remove it from the table";
    } else if (listed != nullptr) {
      ++left_out;
    } else {
      std::string joined;
      for (const std::string& p : problems) joined += "\n  " + p;
      ADD_FAILURE() << describe(test_case) << joined;
    }
  }
  std::cout << "URL conformance: " << passed << " of " << total << " cases passed";
  if (left_out > 0) std::cout << ", " << left_out << " left out as listed";
  std::cout << "\n";
  EXPECT_GT(total, 0) << "no test cases in urltestdata.json";
}

// The "search" setter cases, which is what set_query is once the setter's
// own steps are done: an empty value removes the query, and one leading
// "?" is dropped.
TEST(UrlConformance, SearchSetterCasesOfSettersTests) {
  const nlohmann::json data = load_conformance_data("setters_tests.json");
  ASSERT_TRUE(data.is_object());
  ASSERT_TRUE(data.contains("search"));
  int total = 0;
  for (const nlohmann::json& test_case : data["search"]) {
    ++total;
    const std::string href = test_case["href"].get<std::string>();
    std::string value = test_case["new_value"].get<std::string>();
    auto parsed = url::Url::parse(href);
    ASSERT_TRUE(parsed.has_value()) << href;
    if (value.empty()) {
      parsed->set_query(std::nullopt);
    } else {
      if (value.front() == '?') value.erase(0, 1);
      parsed->set_query(value);
    }
    const nlohmann::json& expected = test_case["expected"];
    if (expected.contains("href")) {
      EXPECT_EQ(parsed->href(), expected["href"].get<std::string>()) << href << " with " << value;
    }
    if (expected.contains("search")) {
      EXPECT_EQ(parsed->search(), expected["search"].get<std::string>()) << href << " with " << value;
    }
  }
  std::cout << "search setter: " << total << " cases run\n";
  EXPECT_GT(total, 0);
}

}  // namespace
