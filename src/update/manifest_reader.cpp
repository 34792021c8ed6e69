/*
 * Reads the update manifest in one pass over the JSON parser's events, without building a document
 * tree. Two tables state which members each kind of object may hold; the handler keeps a stack of
 * open containers, checks a value against the table entry for the key before it and stores it in
 * the Manifest. Unknown members are skipped whole. The handler and the iterator share one count of
 * bytes read, from which the handler's own errors get a line and column. A callback that returns
 * false stops the parser.
 */
#include "update/manifest_reader.hpp"

#include <cstddef>
#include <iterator>
#include <algorithm>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace update {
namespace {

using json = nlohmann::json;

// An input iterator over the document that remembers how far the JSON
// lexer has read, so errors found by the handler can name a position.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* p, std::size_t* consumed) : p_(p), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    ++p_;
    // Copies share one counter; the end iterator has none, as it only marks a position.
    if (consumed_) ++*consumed_;
    return *this;
  }
  TrackingIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }
  bool operator==(const TrackingIterator& other) const { return p_ == other.p_; }
  bool operator!=(const TrackingIterator& other) const { return p_ != other.p_; }

 private:
  const char* p_;
  std::size_t* consumed_;
};

enum class Expect { String, Files, Size };

// `expect` decides which event may deliver the value; `required` is checked when the object
// closes.
struct Member {
  const char* key;
  Expect expect;
  bool required;
};

constexpr Member kManifestMembers[] = {
    {"version", Expect::String, true}, {"url", Expect::String, true},
    {"sha256", Expect::String, true},  {"notes", Expect::String, false},
    {"files", Expect::Files, false},   {"signature", Expect::String, false},
};
constexpr Member kFileMembers[] = {
    {"name", Expect::String, true},
    {"sha256", Expect::String, true},
    {"size", Expect::Size, true},
};

// Builds a Manifest straight from the parser's events, checking the shape
// as it goes.
class ManifestHandler {
 public:
  ManifestHandler(std::string_view text, const std::size_t* consumed) : text_(text), consumed_(consumed) {}

  std::optional<std::string> error;
  Manifest manifest;

  bool null() { return scalar("null"); }
  bool boolean(bool) { return scalar("a boolean"); }
  // The parser sends integers without a minus sign to number_unsigned, so only those with one
  // arrive here.
  bool number_integer(json::number_integer_t) { return scalar("a negative integer"); }
  bool number_unsigned(json::number_unsigned_t value) {
    if (skip_scalar()) return true;
    if (frames_.empty() || frames_.back().kind != Frame::File || expected() != Expect::Size) {
      return wrong_type("an integer");
    }
    frames_.back().file.size = value;
    return true;
  }
  // Integers too big for 64 bits arrive here as well, 18446744073709551616 for instance.
  bool number_float(json::number_float_t, const std::string&) {
    return scalar("a number that is not an unsigned 64-bit integer");
  }
  bool string(std::string& value) {
    if (skip_scalar()) return true;
    // The empty test comes first because expected() reads the top frame.
    if (frames_.empty() || expected() != Expect::String) return wrong_type("a string");
    Frame& top = frames_.back();
    if (top.kind == Frame::Root) {
      if (top.key == "version") manifest.version = std::move(value);
      else if (top.key == "url") manifest.url = std::move(value);
      else if (top.key == "sha256") manifest.sha256 = std::move(value);
      else if (top.key == "notes") manifest.notes = std::move(value);
      else if (top.key == "signature") manifest.signature = std::move(value);
    } else if (top.key == "name") {
      top.file.name = std::move(value);
    } else {
      // Only "name" and "sha256" are strings in a file entry, so this is the digest.
      top.file.sha256 = std::move(value);
    }
    return true;
  }
  bool binary(json::binary_t&) { return scalar("binary data"); }

  bool start_object(std::size_t) {
    // Either already inside an unknown member or at the start of one; both only deepen the count.
    if (skipping_ > 0 || skip_next_) return enter_skipped();
    if (frames_.empty()) {
      if (done_root_) return fail("more than one document");
      push(Frame::Root);
      return true;
    }
    if (frames_.back().kind != Frame::Files) return wrong_type("an object");
    push(Frame::File);
    return true;
  }
  bool key(std::string& name) {
    if (skipping_ > 0) return true;
    Frame& top = frames_.back();
    // Unknown keys are recorded too, so repeating one also fails; keys inside skipped parts are
    // not looked at.
    if (!top.seen.insert(name).second) return fail("duplicate key \"" + name + "\"");
    top.key = name;
    // With no table entry for "extra", the value {"a": [1]} takes skipping_ through 1, 2, 1, 0 and
    // normal reading resumes.
    skip_next_ = member(top, name) == nullptr;
    return true;
  }
  bool end_object() {
    if (skipping_ > 0) return leave_skipped();
    Frame& top = frames_.back();
    for (const Member& m : members(top)) {
      // Tests presence, not content: an empty string satisfies a required key.
      if (m.required && !top.seen.contains(m.key)) {
        return fail(std::string("missing key \"") + m.key + "\"" +
                    (top.kind == Frame::File ? " in a file entry" : ""));
      }
    }
    if (top.kind == Frame::File) {
      // Taken out before the pop, which destroys the frame `top` refers to.
      ManifestFile file = std::move(top.file);
      frames_.pop_back();
      manifest.files.push_back(std::move(file));
    } else {
      frames_.pop_back();
      done_root_ = true;
    }
    return true;
  }
  bool start_array(std::size_t) {
    if (skipping_ > 0 || skip_next_) return enter_skipped();
    if (frames_.empty() || expected() != Expect::Files) return wrong_type("an array");
    push(Frame::Files);
    return true;
  }
  bool end_array() {
    if (skipping_ > 0) return leave_skipped();
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
    if (!error) {
      // Drop the library's "[json.exception.parse_error.101] " tag; keep its description.
      std::string what = ex.what();
      if (auto close = what.find("] "); what.starts_with("[") && close != std::string::npos) {
        what.erase(0, close + 2);
      }
      // Error texts never quote a service answer's values.
      const std::string quoted = "; last read: '" + last_token + "'";
      if (auto at = what.find(quoted); at != std::string::npos) what.erase(at, quoted.size());
      // The library's description carries its own line and column, so position() is not added.
      error = what;
    }
    return false;
  }

 private:
  // One open container. `seen` belongs to the frame, so each file entry has its own set of keys.
  struct Frame {
    enum Kind { Root, Files, File };
    Kind kind = Root;
    std::set<std::string> seen;
    std::string key;
    ManifestFile file;
  };

  void push(Frame::Kind kind) {
    // May move the stack's storage: a Frame reference taken earlier is invalid afterwards.
    frames_.emplace_back();
    frames_.back().kind = kind;
  }

  static std::span<const Member> members(const Frame& f) {
    if (f.kind == Frame::Root) return kManifestMembers;
    if (f.kind == Frame::File) return kFileMembers;
    return {};
  }
  static const Member* member(const Frame& f, const std::string& name) {
    for (const Member& m : members(f)) {
      if (name == m.key) return &m;
    }
    return nullptr;
  }
  // What the value about to arrive must be; only called outside skipped parts.
  std::optional<Expect> expected() const {
    const Frame& top = frames_.back();
    // Array elements have no key; start_object accepts them by the frame's kind instead.
    if (top.kind == Frame::Files) return std::nullopt;
    const Member* m = member(top, top.key);
    return m ? std::optional(m->expect) : std::nullopt;
  }

  bool skip_scalar() {
    if (skipping_ > 0) return true;
    // The flag covers one value, so the scalar or container that uses it also clears it.
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    return false;
  }
  bool scalar(const char* what) { return skip_scalar() || wrong_type(what); }
  bool enter_skipped() {
    skip_next_ = false;
    ++skipping_;
    return true;
  }
  bool leave_skipped() {
    --skipping_;
    return true;
  }

  bool wrong_type(const std::string& found) {
    if (frames_.empty()) return fail("expected the manifest object, found " + found);
    const Frame& top = frames_.back();
    if (top.kind == Frame::Files) return fail("expected a file entry object in \"files\", found " + found);
    // Not null here: a key without a table entry has its value skipped before any type test.
    const Member* m = member(top, top.key);
    const char* wanted = m->expect == Expect::String ? "a string"
                         : m->expect == Expect::Files ? "an array of file entries"
                                                      : "an unsigned 64-bit integer";
    return fail("invalid type for \"" + top.key + "\": expected " + wanted + ", found " + found);
  }

  bool fail(const std::string& what) {
    if (!error) error = what + " at " + position();
    return false;
  }

  std::string position() const {
    std::size_t end = std::min(*consumed_, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(end - line_start);
  }

  std::string_view text_;
  const std::size_t* consumed_;
  std::vector<Frame> frames_;
  bool skip_next_ = false;
  // Depth of open containers inside an unknown member; 0 means that values are being checked and
  // stored.
  int skipping_ = 0;
  bool done_root_ = false;
};

}  // namespace

platform::Result<Manifest> read_manifest(std::string_view body) {
  std::size_t consumed = 0;
  ManifestHandler handler(body, &consumed);
  TrackingIterator first(body.data(), &consumed);
  TrackingIterator last(body.data() + body.size(), nullptr);
  bool ok = json::sax_parse(first, last, &handler);
  if (!ok || handler.error) {
    return platform::failure("Failed to read JSON: " + handler.error.value_or("unreadable document"));
  }
  // Without std::move the member would be copied, since it is not itself a local variable.
  return std::move(handler.manifest);
}

}  // namespace update
