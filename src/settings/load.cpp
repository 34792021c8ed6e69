#include <cstddef>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/settings.hpp"
#include "text/utf8.hpp"

namespace settings {
namespace {

using json = nlohmann::json;

// Accepts one object with optional string members "base_url" and
// "ptt_binding" (others skipped whatever they hold), or one array of at most
// two strings read by position. Returning false stops the parse.
class SettingsReader final : public nlohmann::json_sax<json> {
 public:
  std::optional<std::string> base_url;
  std::optional<std::string> ptt_binding;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool string(string_t& value) override {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    std::optional<std::string>* target = nullptr;
    switch (next_value(target)) {
      case Expect::Skip: return true;
      case Expect::String: *target = std::move(value); return true;
      case Expect::Nothing: return false;
    }
    return false;
  }

  bool start_object(std::size_t) override { return open(Container::Object); }
  bool start_array(std::size_t) override { return open(Container::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (name == "base_url") {
      if (seen_base_url_) return false;
      seen_base_url_ = true;
      current_ = Slot::BaseUrl;
    } else if (name == "ptt_binding") {
      if (seen_ptt_binding_) return false;
      seen_ptt_binding_ = true;
      current_ = Slot::PttBinding;
    } else {
      current_ = Slot::Other;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Container { Object, Array };
  enum class Slot { Other, BaseUrl, PttBinding };
  // What the next top-level member or element may be.
  enum class Expect { Skip, String, Nothing };

  // A value that is not a string: fine inside a skipped member, fatal where
  // one of ours is expected and at the top level.
  bool scalar() {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    std::optional<std::string>* target = nullptr;
    return next_value(target) == Expect::Skip;
  }

  bool open(Container kind) {
    if (depth_ == 0) {
      top_ = kind;
    } else if (depth_ == 1) {
      std::optional<std::string>* target = nullptr;
      if (next_value(target) != Expect::Skip) return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  // Consumes the next top-level member value or array element.
  Expect next_value(std::optional<std::string>*& target) {
    if (top_ == Container::Object) {
      switch (current_) {
        case Slot::BaseUrl: target = &base_url; return Expect::String;
        case Slot::PttBinding: target = &ptt_binding; return Expect::String;
        case Slot::Other: return Expect::Skip;
      }
      return Expect::Skip;
    }
    std::size_t index = position_++;
    if (index == 0) target = &base_url;
    if (index == 1) target = &ptt_binding;
    return index < 2 ? Expect::String : Expect::Nothing;
  }

  std::size_t depth_ = 0;
  Container top_ = Container::Object;
  Slot current_ = Slot::Other;
  bool seen_base_url_ = false;
  bool seen_ptt_binding_ = false;
  std::size_t position_ = 0;
};

enum class FileState { Missing, Unreadable, Read };

struct FileContent {
  FileState state = FileState::Missing;
  std::string bytes;
};

FileContent read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return {};
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {FileState::Unreadable, {}};
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {FileState::Unreadable, {}};
    return {FileState::Read, std::move(content)};
  } catch (const std::exception&) {
    // A folder or a device in the file's place.
    return {FileState::Unreadable, {}};
  }
}

// Why a file that exists gives no settings at all, or nothing when it does.
std::optional<std::string_view> unusable_file(const FileContent& file) {
  if (file.state == FileState::Unreadable) return "cannot be read";
  if (!text::is_valid_utf8(file.bytes)) return "is not UTF-8 text";
  return std::nullopt;
}

// What is wrong with text that does not parse as settings.
std::string_view damage(const std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) return "starts with a byte-order mark";
  if (text.find('\0') != std::string::npos || !json::accept(text)) return "is not valid JSON";
  return "does not hold base_url and ptt_binding as single strings";
}

// The bytes stay where they are until a save would replace them.
std::string kept_note(const std::filesystem::path& path) {
  return " (the file is kept as '" + unusable_copy_path(path).filename().string() + "' before it is next saved)";
}

void report_ignored(const std::filesystem::path& path, std::string_view what) {
  std::cerr << "settings ignored: '" << path.string() << "' " << what << "; using the defaults" << kept_note(path)
            << '\n';
}

// The values themselves stay out of the line: a URL may carry a password.
void report_replaced(const std::filesystem::path& path, const Settings::Replaced& replaced) {
  std::string line = "settings: '" + path.string() + "' has ";
  if (replaced.base_url) {
    line += "a base_url that is not usable (" + replaced.base_url_problem + "); using the default " +
            default_base_url();
  }
  if (replaced.base_url && replaced.ptt_binding) line += ", and ";
  if (replaced.ptt_binding) line += "a ptt_binding that is not usable; using the default mouse:1";
  std::cerr << line << kept_note(path) << '\n';
}

std::string ignored_file_note(std::string_view why) {
  return "The settings file was ignored (it " + std::string(why) + "); the default address " + default_base_url() +
         " is in use.";
}

// The members other than the two known ones, in the file's order, from text
// that already parsed as settings.
OtherMembers other_members_of(const std::string& text) {
  OtherMembers others;
  try {
    const auto document = nlohmann::ordered_json::parse(text);
    if (!document.is_object()) return others;
    for (const auto& [name, value] : document.items()) {
      if (name == "base_url" || name == "ptt_binding") continue;
      others.push_back({name, value.dump(2, ' ', /*ensure_ascii=*/false)});
    }
  } catch (const nlohmann::json::exception&) {
    // Not reached for text that parsed as settings; nothing more to keep.
  }
  return others;
}

std::optional<Settings> parse(const std::string& text) {
  // The JSON reader would skip a byte-order mark and stop at a NUL byte as if
  // the text ended there; valid JSON has neither.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (text.find('\0') != std::string::npos) return std::nullopt;
  SettingsReader reader;
  bool ok = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  if (!ok) return std::nullopt;
  Settings result = Settings::defaults();
  if (reader.base_url) result.base_url = std::move(*reader.base_url);
  if (reader.ptt_binding) result.ptt_binding = std::move(*reader.ptt_binding);
  return result;
}

}  // namespace

LoadedFile load_file(const std::filesystem::path& path) {
  LoadedFile loaded{Settings::defaults(), {}, false, std::nullopt};
  const FileContent file = read_file(path);
  if (file.state == FileState::Missing) {
    loaded.settings.normalize();
    return loaded;
  }
  if (auto why = unusable_file(file)) {
    report_ignored(path, *why);
    loaded.unusable = true;
    loaded.address_note = ignored_file_note(*why);
    loaded.settings.normalize();
    return loaded;
  }
  auto parsed = parse(file.bytes);
  if (!parsed) {
    report_ignored(path, damage(file.bytes));
    loaded.unusable = true;
    loaded.address_note = ignored_file_note(damage(file.bytes));
    loaded.settings.normalize();
    return loaded;
  }
  loaded.settings = std::move(*parsed);
  loaded.other_members = other_members_of(file.bytes);
  if (auto replaced = loaded.settings.normalize(); replaced.base_url || replaced.ptt_binding) {
    report_replaced(path, replaced);
    loaded.unusable = true;
    if (replaced.base_url) {
      loaded.address_note = "The address in the settings file is not usable (" + replaced.base_url_problem +
                            "); the default " + default_base_url() + " is in use.";
    }
  }
  return loaded;
}

Settings Settings::load(const std::filesystem::path& path) { return load_file(path).settings; }

}  // namespace settings
