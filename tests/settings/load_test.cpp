#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "file_bytes.hpp"
#include "stderr_capture.hpp"
#include "settings/settings.hpp"
#include "temp_folder.hpp"

using settings::Settings;
using test_support::TempFolder;
using test_support::read_bytes;
using test_support::write_bytes;

namespace {

struct FileCase {
  const char* name;
  std::string content;
  // Expected fields; nullopt means the default.
  std::optional<std::string> base_url;
  std::optional<std::string> ptt_binding;
  // What the one stderr line says after the quoted path; empty: no line.
  std::string complaint = {};
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class LoadTest : public testing::TestWithParam<FileCase> {};

const std::string kKeptNote = " (the file is kept as 'settings.json.unusable' before it is next saved)";

TEST_P(LoadTest, ReadsFileIntoSettings) {
  const FileCase& c = GetParam();
  TempFolder folder;
  auto path = folder / "settings.json";
  write_bytes(path, c.content);

  test_support::StderrCapture stderr_text;
  settings::LoadedFile file = settings::load_file(path);
  const Settings& loaded = file.settings;

  // "settings ignored" only where the whole file was; a refused value is
  // named without it.
  const std::string prefix = c.complaint.starts_with("has ") ? "settings: '" : "settings ignored: '";
  EXPECT_EQ(stderr_text.text(),
            c.complaint.empty() ? "" : prefix + path.string() + "' " + c.complaint + kKeptNote + "\n");
  EXPECT_EQ(loaded.base_url, c.base_url.value_or(settings::default_base_url()));
  EXPECT_EQ(loaded.ptt_binding, c.ptt_binding.value_or("mouse:1"));
  EXPECT_EQ(file.unusable, !c.complaint.empty()) << "what could not be used is kept aside before a save";
  EXPECT_EQ(read_bytes(path), c.content) << "load must leave the file untouched";
}

const std::string kUrl = "https://voice.example.org";

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    testing::Values(
        FileCase{"both_members", R"({"base_url": "https://voice.example.org", "ptt_binding": "key:F8"})", kUrl,
                 "key:F8"},
        FileCase{"any_order_and_whitespace", "\r\n\t{ \"ptt_binding\"\n:\"key:F8\" ,\"base_url\":\"https://voice.example.org\"}\n\t ",
                 kUrl, "key:F8"},
        FileCase{"only_binding", R"({"ptt_binding": "key:F8"})", std::nullopt, "key:F8"},
        FileCase{"only_base_url", R"({"base_url": "https://voice.example.org"})", kUrl, std::nullopt},
        FileCase{"empty_object", "{}", std::nullopt, std::nullopt},
        FileCase{"escaped_member_name", R"({"ptt\u005fbinding": "key:F8"})", std::nullopt, "key:F8"},
        FileCase{"other_members_skipped",
                 R"({"theme": {"base_url": 1, "list": [null, {"ptt_binding": false}]}, "ptt_binding": "key:F8",
                     "zoom": 1.5, "flags": [true], "note": null, "theme": "dup of an unknown member is fine"})",
                 std::nullopt, "key:F8"},
        FileCase{"array_two_strings", R"(["https://voice.example.org", "key:F8"])", kUrl, "key:F8"},
        FileCase{"array_one_string", R"(["https://voice.example.org"])", kUrl, std::nullopt},
        FileCase{"array_empty", "[]", std::nullopt, std::nullopt},

        // Each of these makes the whole file count as damaged.
        FileCase{"empty_file", "", std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"null_literal", "null", std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"number", "42", std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"top_level_string", R"("https://voice.example.org")", std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"truncated_object", R"({"base_url": "https://voice.example.org", "ptt_binding": "key:F8")",
                 std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"base_url_null", R"({"base_url": null, "ptt_binding": "key:F8"})", std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"binding_number", R"({"base_url": "https://voice.example.org", "ptt_binding": 8})", std::nullopt,
                 std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"binding_object", R"({"base_url": "https://voice.example.org", "ptt_binding": {}})", std::nullopt,
                 std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"base_url_twice", R"({"base_url": "https://a.example", "base_url": "https://b.example", "ptt_binding": "key:F8"})",
                 std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"binding_twice", R"({"ptt_binding": "key:F8", "ptt_binding": "key:F8"})", std::nullopt,
                 std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"byte_order_mark", "\xEF\xBB\xBF{\"ptt_binding\": \"key:F8\"}", std::nullopt, std::nullopt,
                 "starts with a byte-order mark; using the defaults"},
        FileCase{"trailing_text", R"({"ptt_binding": "key:F8"} x)", std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"second_object", R"({"ptt_binding": "key:F8"}{})", std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"trailing_nul", std::string("{\"ptt_binding\": \"key:F8\"}\0", 26), std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"nul_then_text", std::string("{\"ptt_binding\": \"key:F8\"}\0garbage", 33), std::nullopt,
                 std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"trailing_form_feed", "{\"ptt_binding\": \"key:F8\"}\f", std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"comment", "{\"ptt_binding\": \"key:F8\"} // mine", std::nullopt, std::nullopt,
                 "is not valid JSON; using the defaults"},
        FileCase{"array_three_elements", R"(["https://voice.example.org", "key:F8", "x"])", std::nullopt,
                 std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"array_non_string", R"(["https://voice.example.org", null])", std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"array_nested", R"([["https://voice.example.org"]])", std::nullopt, std::nullopt,
                 "does not hold base_url and ptt_binding as single strings; using the defaults"},
        FileCase{"invalid_utf8_in_value", "{\"ptt_binding\": \"key:F8\", \"note\": \"\xff\"}", std::nullopt,
                 std::nullopt,
                 "is not UTF-8 text; using the defaults"},
        FileCase{"overlong_utf8", "{\"ptt_binding\": \"key:F8\", \"note\": \"\xC0\xAF\"}", std::nullopt,
                 std::nullopt,
                 "is not UTF-8 text; using the defaults"},
        FileCase{"utf8_surrogate", "{\"ptt_binding\": \"key:F8\", \"note\": \"\xED\xA0\x80\"}", std::nullopt,
                 std::nullopt,
                 "is not UTF-8 text; using the defaults"},
        FileCase{"truncated_utf8", "{\"ptt_binding\": \"key:F8\", \"note\": \"\xE2\x82\"}", std::nullopt,
                 std::nullopt,
                 "is not UTF-8 text; using the defaults"},

        // Values are normalized after reading.
        FileCase{"binding_rewritten_canonical", R"({"ptt_binding": " Key : controlleft "})", std::nullopt,
                 "key:Ctrl"},
        FileCase{"binding_unparsable", R"({"base_url": "https://voice.example.org", "ptt_binding": "garbage"})",
                 kUrl, std::nullopt,
                 "has a ptt_binding that is not usable; using the default mouse:1"},
        FileCase{"binding_primary_button_kept", R"({"ptt_binding": "MOUSE:Left"})", std::nullopt, "mouse:left"},
        FileCase{"base_url_unusable", R"({"base_url": "ftp://voice.example.org", "ptt_binding": "key:F8"})",
                 std::nullopt, "key:F8",
                 "has a base_url that is not usable (it is not an http or https address); using the default " +
                     settings::default_base_url()},
        FileCase{"base_url_without_host", R"({"base_url": "http://", "ptt_binding": "key:F8"})", std::nullopt,
                 "key:F8",
                 "has a base_url that is not usable (it has no host); using the default " +
                     settings::default_base_url()},
        FileCase{"base_url_and_binding_unusable", R"({"base_url": "https://user:secret@voice.example.org", "ptt_binding": "?"})",
                 std::nullopt, std::nullopt,
                 "has a base_url that is not usable (it holds a user name or password); using the default " +
                     settings::default_base_url() + ", and a ptt_binding that is not usable; using the default mouse:1"},
        FileCase{"non_ascii_text", "{\"base_url\": \"https://b\xC3\xBC" "cher.example\"}", "https://b\xC3\xBC" "cher.example",
                 std::nullopt}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(Load, MissingFileGivesDefaultsAndCreatesNothing) {
  TempFolder folder;
  auto path = folder / "settings.json";
  test_support::StderrCapture stderr_text;
  EXPECT_EQ(Settings::load(path), Settings::defaults());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(stderr_text.text(), "") << "a missing file is the normal first start";
}

TEST(Load, UnreadablePathGivesDefaults) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "settings.json");
  test_support::StderrCapture stderr_text;
  EXPECT_EQ(Settings::load(folder / "settings.json"), Settings::defaults());
  EXPECT_EQ(stderr_text.text(),
            "settings ignored: '" + (folder / "settings.json").string() + "' cannot be read; using the defaults" +
                kKeptNote + "\n");
}

// What the failed-load page tells the user about the address in use.
TEST(Load, SaysWhyTheFilesAddressIsNotInUse) {
  const std::string kDefault = settings::default_base_url();
  struct {
    const char* content;
    std::optional<std::string> note;
  } cases[] = {
      {R"({"base_url": "http://", "ptt_binding": "key:F8"})",
       "The address in the settings file is not usable (it has no host); the default " + kDefault + " is in use."},
      {R"({"base_url": "https://voice.example.org/?x"})",
       "The address in the settings file is not usable (it has a query (\"?\")); the default " + kDefault +
           " is in use."},
      {R"({"base_url": "https://voice.example.org",})",
       "The settings file was ignored (it is not valid JSON); the default address " + kDefault + " is in use."},
      {R"({"base_url": "https://voice.example.org", "ptt_binding": "garbage"})", std::nullopt},
      {R"({"ptt_binding": "key:F8"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempFolder folder;
    write_bytes(folder / "settings.json", c.content);
    test_support::StderrCapture quiet;
    EXPECT_EQ(settings::load_file(folder / "settings.json").address_note, c.note);
  }
}

TEST(Load, KeepsMembersItDoesNotKnowInTheirOrder) {
  TempFolder folder;
  write_bytes(folder / "settings.json",
              R"({"theme": "dark", "base_url": "https://voice.example.org", "zoom": {"level": 2, "steps": [1, 1.5]},
                  "ptt_binding": "key:F8", "note": null})");
  auto file = settings::load_file(folder / "settings.json");
  EXPECT_FALSE(file.unusable);
  const settings::OtherMembers expected = {
      {"theme", "\"dark\""},
      {"zoom", "{\n  \"level\": 2,\n  \"steps\": [\n    1,\n    1.5\n  ]\n}"},
      {"note", "null"},
  };
  EXPECT_EQ(file.other_members, expected);
}

TEST(Defaults, AreTheBuildOriginAndFirstSideButton) {
  EXPECT_EQ(settings::default_binding(), "mouse:1");
  std::string url = settings::default_base_url();
  EXPECT_TRUE(url.starts_with("https://") || url.starts_with("http://")) << url;
  EXPECT_FALSE(url.ends_with("/")) << url;
  Settings defaults = Settings::defaults();
  EXPECT_EQ(defaults.base_url, url);
  EXPECT_EQ(defaults.ptt_binding, "mouse:1");
  EXPECT_EQ(defaults.binding().text(), "mouse:1");
}

TEST(Binding, StandsForTheStoredText) {
  Settings s{settings::default_base_url(), "key:F8"};
  EXPECT_EQ(s.binding().text(), "key:F8");
  s.ptt_binding = "not a binding";
  EXPECT_EQ(s.binding().text(), "mouse:1");
}

}  // namespace
