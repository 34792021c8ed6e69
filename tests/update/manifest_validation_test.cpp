#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "update/manifest_validation.hpp"
#include "update/required_files.hpp"

using update::Manifest;
using update::ManifestFile;
using update::validate_manifest;

namespace {

const std::string HEX_A(64, 'a');
const std::string HEX_B(64, 'B');
// The executable this build requires; the other required files follow the
// readme, so files[0] is the executable and files[1] the readme everywhere.
const std::string kExe{update::kRequiredFiles[0]};

std::string missing_required(const std::string& name) {
  return "update manifest is missing required file '" + name + "'";
}

std::string with_first_letter_case_swapped(std::string name) {
  name[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(name[0])) ? std::tolower(name[0])
                                                                                 : std::toupper(name[0]));
  return name;
}

Manifest valid_manifest() {
  Manifest m;
  m.version = "0.20.0";
  m.url = "https://example.test/a.zip";
  m.sha256 = HEX_A;
  m.signature = "c2ln";
  m.files = {ManifestFile{kExe, HEX_B, 10}, ManifestFile{"readme.txt", HEX_A, 3}};
  for (std::size_t i = 1; i < update::kRequiredFiles.size(); ++i) {
    m.files.push_back(ManifestFile{std::string(update::kRequiredFiles[i]), HEX_A, 5});
  }
  return m;
}

struct Rule {
  const char* name;
  std::function<void(Manifest&)> change;
  std::string message;  // "" when the manifest stays valid
};

void PrintTo(const Rule& c, std::ostream* os) { *os << c.name; }

class ValidateManifest : public testing::TestWithParam<Rule> {};

TEST_P(ValidateManifest, AppliesTheRule) {
  Manifest m = valid_manifest();
  GetParam().change(m);
  auto result = validate_manifest(m);
  if (GetParam().message.empty()) {
    EXPECT_TRUE(result) << result.error().message;
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateManifest,
    testing::Values(
        Rule{"valid", [](Manifest&) {}, ""},
        Rule{"spaces_everywhere", [](Manifest& m) {
               m.version = " \t0.20.0\u3000";
               m.sha256 = "\n" + HEX_B + " ";
               m.files[0].sha256 = " " + HEX_A;
             }, ""},
        Rule{"version_blank", [](Manifest& m) { m.version = " \u00a0 "; }, "update manifest is missing required fields"},
        Rule{"url_empty", [](Manifest& m) { m.url = ""; }, "update manifest is missing required fields"},
        Rule{"sha_spaces", [](Manifest& m) { m.sha256 = "   "; }, "update manifest is missing required fields"},
        Rule{"sha_short", [](Manifest& m) { m.sha256 = HEX_A.substr(1); }, "update manifest has an invalid archive SHA-256"},
        Rule{"sha_non_hex", [](Manifest& m) { m.sha256[10] = 'g'; }, "update manifest has an invalid archive SHA-256"},
        Rule{"sha_inner_space", [](Manifest& m) { m.sha256[10] = ' '; }, "update manifest has an invalid archive SHA-256"},
        Rule{"missing_fields_before_bad_sha", [](Manifest& m) { m.url = " "; m.sha256 = "x"; },
             "update manifest is missing required fields"},
        Rule{"signature_blank", [](Manifest& m) { m.signature = "\t"; }, "update manifest is missing signature"},
        Rule{"no_files", [](Manifest& m) { m.files.clear(); }, "update manifest is missing file hashes"},
        Rule{"signature_before_files", [](Manifest& m) { m.files.clear(); m.signature = ""; },
             "update manifest is missing signature"},
        Rule{"name_blank", [](Manifest& m) { m.files[1].name = "  "; }, "update manifest contains invalid file entry"},
        Rule{"file_sha_blank", [](Manifest& m) { m.files[1].sha256 = ""; }, "update manifest contains invalid file entry"},
        Rule{"name_with_directory", [](Manifest& m) { m.files[1].name = "bin/" + kExe; },
             "update manifest contains unsafe file name"},
        Rule{"name_dots_backslash", [](Manifest& m) { m.files[1].name = "..\\x"; }, "update manifest contains unsafe file name"},
        Rule{"name_dots_inside", [](Manifest& m) { m.files[1].name = "a..b.dll"; }, "update manifest contains unsafe file name"},
        Rule{"name_just_dots", [](Manifest& m) { m.files[1].name = ".."; }, "update manifest contains unsafe file name"},
        Rule{"unsafe_before_required", [](Manifest& m) { m.files = {ManifestFile{"bin/" + kExe, HEX_A, 1}}; },
             "update manifest contains unsafe file name"},
        Rule{"file_sha_bad", [](Manifest& m) { m.files[1].sha256 = "abc"; }, "update file 'readme.txt' has an invalid SHA-256"},
        Rule{"size_zero", [](Manifest& m) { m.files[1].size = 0; }, "update file 'readme.txt' has an invalid size"},
        Rule{"message_names_untrimmed", [](Manifest& m) { m.files[1].name = " r.txt "; m.files[1].size = 0; },
             "update file ' r.txt ' has an invalid size"},
        Rule{"duplicate", [](Manifest& m) { m.files.push_back(m.files[1]); m.files.back().sha256 = HEX_B; },
             "update manifest contains duplicate file 'readme.txt'"},
        Rule{"same_name_other_case_is_not_duplicate", [](Manifest& m) { m.files.push_back(ManifestFile{"README.txt", HEX_A, 1}); }, ""},
        Rule{"earlier_entry_rule_wins", [](Manifest& m) {
               m.files.push_back(m.files[1]);      // a duplicate first
               m.files.push_back({"z", "bad", 1});  // then a bad digest
             }, "update manifest contains duplicate file 'readme.txt'"},
        Rule{"missing_executable", [](Manifest& m) { m.files.erase(m.files.begin()); }, missing_required(kExe)},
        Rule{"required_name_is_case_sensitive",
             [](Manifest& m) { m.files[0].name = with_first_letter_case_swapped(kExe); }, missing_required(kExe)},
        Rule{"required_name_is_not_trimmed", [](Manifest& m) { m.files[0].name = kExe + " "; }, missing_required(kExe)}),
    [](const auto& info) { return info.param.name; });

// The Windows release names, checked in their order on every platform.
TEST(ValidateManifest, WindowsRequiredFilesInOrder) {
  constexpr std::array<std::string_view, 2> windows = {"Nuvra_Parlora.exe", "WebView2Loader.dll"};
  Manifest m = valid_manifest();
  m.files = {ManifestFile{"other.txt", HEX_A, 1}};
  EXPECT_EQ(validate_manifest(m, windows).error().message,
            "update manifest is missing required file 'Nuvra_Parlora.exe'");
  m.files.push_back(ManifestFile{"Nuvra_Parlora.exe", HEX_A, 1});
  EXPECT_EQ(validate_manifest(m, windows).error().message,
            "update manifest is missing required file 'WebView2Loader.dll'");
  m.files.push_back(ManifestFile{"WebView2Loader.dll", HEX_A, 1});
  EXPECT_TRUE(validate_manifest(m, windows));
}

}  // namespace
