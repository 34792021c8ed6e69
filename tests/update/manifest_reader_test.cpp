#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "update/manifest_reader.hpp"

using update::read_manifest;

namespace {

const std::string DIGEST(64, 'a');

TEST(ManifestReader, ReadsEveryMember) {
  auto m = read_manifest(R"({"version":"0.20.0","url":"https://x/a.zip","sha256":"ABC","notes":"n\u00e9",
    "files":[{"name":"nuvra-parlora","sha256":"d1","size":18446744073709551615},
             {"name":"b","sha256":"d2","size":7}],
    "signature":"sig"})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version, "0.20.0");
  EXPECT_EQ(m->url, "https://x/a.zip");
  EXPECT_EQ(m->sha256, "ABC");
  EXPECT_EQ(m->notes, "n\xc3\xa9");
  EXPECT_EQ(m->signature, "sig");
  ASSERT_EQ(m->files.size(), 2u);
  EXPECT_EQ(m->files[0].name, "nuvra-parlora");
  EXPECT_EQ(m->files[0].size, 18446744073709551615ull);
  EXPECT_EQ(m->files[1].sha256, "d2");
  EXPECT_EQ(m->files[1].size, 7u);
}

TEST(ManifestReader, OptionalMembersDefaultToEmptyAndUnknownKeysAreIgnored) {
  // The unknown values contain known names with wrong types: "version" is 3 inside "extra", and
  // "name" is 5 inside "more". Either would be an error in its proper place, so the reader must
  // skip nested values whole and match keys only at the level where they belong.
  auto m = read_manifest(R"({"extra":{"files":[1,{"a":[true,null]}],"version":3},"version":"1","url":"u",
    "sha256":"s","more":[{"name":5}],"files":[{"name":"a","sha256":"b","size":1,"mode":"x"}]})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version, "1");
  EXPECT_EQ(m->notes, "");
  EXPECT_EQ(m->signature, "");
  ASSERT_EQ(m->files.size(), 1u);

  // A manifest without "files" is accepted and gives an empty list, so callers can't take a
  // successful read to mean that there are entries.
  auto bare = read_manifest(R"({"version":"1","url":"u","sha256":"s"})");
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_TRUE(bare->files.empty());
}

struct Unreadable {
  // Becomes the test's suffix through the lambda at the end of the table, so it must be unique and
  // contain no spaces or dashes.
  const char* name;
  std::string body;
  std::string message_part;  // the reader's description must contain this
};

void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

class ManifestReaderRejects : public testing::TestWithParam<Unreadable> {};

// Each row must fail with the common prefix, its own fragment and a line number. The position is
// thus required for missing keys and wrong types as well as for syntax errors.
TEST_P(ManifestReaderRejects, WithTheReadersDescription) {
  auto m = read_manifest(GetParam().body);
  ASSERT_FALSE(m);
  const std::string& msg = m.error().message;
  EXPECT_TRUE(msg.starts_with("Failed to read JSON: ")) << msg;
  EXPECT_NE(msg.find(GetParam().message_part), std::string::npos) << msg;
  EXPECT_NE(msg.find("line "), std::string::npos) << msg;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReaderRejects,
    testing::Values(
        Unreadable{"missing_sha256", R"({"version":"1","url":"u"})", "missing key \"sha256\""},
        Unreadable{"missing_version", R"({"url":"u","sha256":"s"})", "missing key \"version\""},
        Unreadable{"file_missing_size", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","sha256":"b"}]})",
                   "missing key \"size\" in a file entry"},
        Unreadable{"file_missing_name", R"({"version":"1","url":"u","sha256":"s","files":[{"sha256":"b","size":1}]})",
                   "missing key \"name\""},
        Unreadable{"duplicate_top", R"({"version":"1","url":"u","version":"2","sha256":"s"})",
                   "duplicate key \"version\""},
        Unreadable{"duplicate_escaped", R"({"version":"1","url":"u","sha256":"s","vers\u0069on":"2"})",
                   "duplicate key \"version\""},
        Unreadable{"duplicate_optional", R"({"version":"1","url":"u","sha256":"s","notes":"","notes":""})",
                   "duplicate key \"notes\""},
        Unreadable{"duplicate_in_file", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","name":"b","sha256":"c","size":1}]})",
                   "duplicate key \"name\""},
        Unreadable{"duplicate_unknown", R"({"version":"1","url":"u","sha256":"s","x":1,"x":2})", "duplicate key \"x\""},
        Unreadable{"version_number", R"({"version":1,"url":"u","sha256":"s"})",
                   "invalid type for \"version\": expected a string, found an integer"},
        Unreadable{"notes_null", R"({"version":"1","url":"u","sha256":"s","notes":null})",
                   "invalid type for \"notes\": expected a string, found null"},
        Unreadable{"signature_array", R"({"version":"1","url":"u","sha256":"s","signature":[]})",
                   "invalid type for \"signature\": expected a string, found an array"},
        Unreadable{"files_object", R"({"version":"1","url":"u","sha256":"s","files":{}})",
                   "invalid type for \"files\": expected an array of file entries, found an object"},
        Unreadable{"files_element_string", R"({"version":"1","url":"u","sha256":"s","files":["a"]})",
                   "expected a file entry object in \"files\", found a string"},
        Unreadable{"size_negative", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","sha256":"b","size":-1}]})",
                   "invalid type for \"size\": expected an unsigned 64-bit integer, found a negative integer"},
        Unreadable{"size_fraction", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","sha256":"b","size":1.5}]})",
                   "expected an unsigned 64-bit integer"},
        Unreadable{"size_exponent", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","sha256":"b","size":1e3}]})",
                   "expected an unsigned 64-bit integer"},
        Unreadable{"size_beyond_64_bits", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","sha256":"b","size":18446744073709551616}]})",
                   "expected an unsigned 64-bit integer"},
        Unreadable{"size_string", R"({"version":"1","url":"u","sha256":"s","files":[{"name":"a","sha256":"b","size":"1"}]})",
                   "invalid type for \"size\""},
        Unreadable{"name_bool", R"({"version":"1","url":"u","sha256":"s","files":[{"name":true,"sha256":"b","size":1}]})",
                   "invalid type for \"name\": expected a string, found a boolean"},
        Unreadable{"top_level_array", R"([{"version":"1","url":"u","sha256":"s"}])",
                   "expected the manifest object, found an array"},
        Unreadable{"top_level_string", R"("x")", "expected the manifest object, found a string"},
        Unreadable{"empty_body", "", "parse error"},
        Unreadable{"truncated", R"({"version":"1","url":)", "parse error"},
        Unreadable{"trailing_text", R"({"version":"1","url":"u","sha256":"s"} x)", "parse error"},
        Unreadable{"html_error_page", "<html>502</html>", "parse error"}),
    [](const auto& info) { return info.param.name; });

TEST(ManifestReader, ReadingErrorsNeverQuoteTheManifest) {
  // VALUE stands where a parser's message would tend to quote its input: in an unterminated
  // string, as a bare word, and after the complete object.
  for (const char* body : {R"({"version":"1","url":"https://VALUE)", R"({"version":"1","url":VALUE})",
                           R"({"version":"1","url":"u","sha256":"s"} VALUE)"}) {
    auto m = read_manifest(body);
    ASSERT_FALSE(m) << body;
    // The position is what remains to locate the problem, so it must be present when the text is
    // withheld.
    EXPECT_NE(m.error().message.find("parse error at line 1, column "), std::string::npos) << m.error().message;
    EXPECT_EQ(m.error().message.find("VALUE"), std::string::npos) << m.error().message;
  }
}

TEST(ManifestReader, ErrorNamesTheLineOfTheProblem) {
  auto m = read_manifest("{\n  \"version\": \"1\",\n  \"url\": \"u\",\n  \"url\": \"v\"\n}");
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().message.find("duplicate key \"url\" at line 4,"), std::string::npos) << m.error().message;
  // A missing key has no place of its own, so the error gives the line of the closing brace, where
  // the object is known to be complete.
  auto missing = read_manifest("{\n  \"version\": \"1\",\n  \"url\": \"u\"\n}");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing key \"sha256\" at line 4,"), std::string::npos)
      << missing.error().message;
}

}  // namespace
