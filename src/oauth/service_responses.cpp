#include "oauth/service_responses.hpp"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace oauth {
namespace {

using json = nlohmann::json;

// Collects the named string members of a top-level object and notes the
// first problem. Nested values are skipped.
class StrictMembers : public nlohmann::json_sax<json> {
 public:
  explicit StrictMembers(std::vector<std::string> names) : names_(std::move(names)) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
  bool binary(binary_t&) override { return scalar("binary data"); }
  bool string(string_t& value) override {
    if (depth_ == 1 && current_ && wanted(*current_)) {
      found_[*current_] = value;
      current_.reset();
      return true;
    }
    return scalar("a string");
  }
  bool start_object(std::size_t) override { return open("an object"); }
  bool start_array(std::size_t) override { return open("an array"); }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (wanted(name) && !seen_.insert(name).second) return fail("duplicate member '" + name + "'");
    current_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& e) override {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto tag_end = what.find("] "); what.starts_with("[json.exception.") && tag_end != std::string::npos)
      what.erase(0, tag_end + 2);
    // The reader quotes what it read last: part of a ticket or an address,
    // which no error text may carry.
    const std::string quoted = "; last read: '" + last_token + "'";
    if (auto at = what.find(quoted); at != std::string::npos) what.erase(at, quoted.size());
    return fail(what);
  }

  // The first problem, or a required member that never came.
  std::optional<std::string> problem() const {
    if (problem_) return problem_;
    for (const auto& name : names_)
      if (!found_.contains(name)) return "missing member '" + name + "'";
    return std::nullopt;
  }
  const std::string& value(const std::string& name) const { return found_.at(name); }

 private:
  bool wanted(const std::string& name) const {
    for (const auto& n : names_)
      if (n == name) return true;
    return false;
  }
  bool fail(std::string message) {
    if (!problem_) problem_ = std::move(message);
    return false;
  }
  // A value that is not a nested container.
  bool scalar(const char* kind) {
    if (depth_ == 0) return fail(std::string("expected a JSON object, found ") + kind);
    if (depth_ == 1 && current_) {
      std::string name = *current_;
      current_.reset();
      if (wanted(name)) return fail("member '" + name + "' must be a string, found " + kind);
    }
    return true;
  }
  bool open(const char* kind) {
    if (depth_ == 0 && std::string_view(kind) != "an object")
      return fail(std::string("expected a JSON object, found ") + kind);
    if (depth_ == 1 && current_) {
      std::string name = *current_;
      current_.reset();
      if (wanted(name)) return fail("member '" + name + "' must be a string, found " + kind);
    }
    ++depth_;
    return true;
  }

  std::vector<std::string> names_;
  std::map<std::string, std::string> found_;
  std::set<std::string> seen_;
  std::optional<std::string> current_;
  int depth_ = 0;
  std::optional<std::string> problem_;
};

std::optional<std::string> read_members(std::string_view body, StrictMembers& reader) {
  json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
  if (auto problem = reader.problem()) return "Failed to read JSON: " + *problem;
  return std::nullopt;
}

}  // namespace

std::expected<StartResponse, std::string> read_start_response(std::string_view body) {
  StrictMembers reader({"authorization_url"});
  if (auto problem = read_members(body, reader)) return std::unexpected(*problem);
  return StartResponse{reader.value("authorization_url")};
}

std::expected<ExchangeResponse, std::string> read_exchange_response(std::string_view body) {
  StrictMembers reader({"ticket", "next"});
  if (auto problem = read_members(body, reader)) return std::unexpected(*problem);
  return ExchangeResponse{reader.value("ticket"), reader.value("next")};
}

}  // namespace oauth
