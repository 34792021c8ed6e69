// The publisher's nuvra-release binary, run as a publisher would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_bytes.hpp"
#include "temp_folder.hpp"
#include "update/manifest_reader.hpp"
#include "update/manifest_validation.hpp"
#include "update/sha256.hpp"
#include "update/signature.hpp"
#include "update/update_script.hpp"
#include "zip_builder.hpp"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ReleaseTool : public testing::Test {
 protected:
  ToolRun run(const std::string& args) {
    fs::path err = dir_.path() / "stderr";
    std::string command = "cd " + update::sh_quote(dir_.path().string()) + " && " +
                          update::sh_quote(NUVRA_RELEASE_BIN) + " " + args + " 2>" + update::sh_quote(err.string());
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    int status = pclose(pipe);
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, test_support::read_bytes(err)};
  }

  std::string keygen() {
    ToolRun r = run("keygen --private key.pem");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  }

  test_support::TempFolder dir_;
};

TEST_F(ReleaseTool, KeygenWritesAPrivateFileAndPrintsThePublicKey) {
  std::string public_key = keygen();
  EXPECT_EQ(public_key.size(), 44u);
  EXPECT_EQ(public_key.back(), '=');
  struct stat st {};
  ASSERT_EQ(stat((dir_.path() / "key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string pem = test_support::read_bytes(dir_.path() / "key.pem");
  EXPECT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << pem;

  ToolRun again = run("keygen --private key.pem");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "nuvra-release: 'key.pem' already exists; not replacing a key\n");
  EXPECT_EQ(test_support::read_bytes(dir_.path() / "key.pem"), pem);

  ToolRun derived = run("public-key --private key.pem");
  EXPECT_EQ(derived.status, 0) << derived.err;
  EXPECT_EQ(derived.out, public_key + "\n");
}

TEST_F(ReleaseTool, SignsAManifestTheProgramAccepts) {
  std::string public_key = keygen();
  const std::string exe = "#!/bin/sh\necho new\n";
  update_test::write_zip(dir_.path() / "release.zip", {{"pkg/bin/nuvra-parlora", exe}, {"README.txt", "r"}, {"x", "y"}});
  const std::string notes = " Better.\n\"Faster\" \\ here\n";
  test_support::write_bytes(dir_.path() / "notes.txt", notes);

  ToolRun r = run("sign --private key.pem --archive release.zip --version ' 0.20.0' --url http://127.0.0.1:1/r.zip "
              "--notes-file notes.txt --file nuvra-parlora --file README.txt --out manifest.json");
  ASSERT_EQ(r.status, 0) << r.err;
  auto manifest = update::read_manifest(test_support::read_bytes(dir_.path() / "manifest.json"));
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->version, " 0.20.0");
  EXPECT_EQ(manifest->notes, notes);
  EXPECT_EQ(manifest->sha256, *update::sha256_hex(dir_.path() / "release.zip"));
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].name, "nuvra-parlora");
  EXPECT_EQ(manifest->files[0].size, exe.size());
  test_support::write_bytes(dir_.path() / "exe", exe);
  EXPECT_EQ(manifest->files[0].sha256, *update::sha256_hex(dir_.path() / "exe"));
  EXPECT_EQ(manifest->files[1].size, 1u);
  EXPECT_TRUE(update::validate_manifest(*manifest));
  auto verified = update::verify_manifest_signature(*manifest, public_key);
  EXPECT_TRUE(verified) << verified.error().message;

  manifest->notes.pop_back();
  EXPECT_FALSE(update::verify_manifest_signature(*manifest, public_key));

  // Without --out the manifest goes to the standard output.
  ToolRun printed = run("sign --private key.pem --archive release.zip --version 1 --url u --notes '' --file nuvra-parlora");
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_TRUE(update::read_manifest(printed.out));
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Each entry's name and content, in archive order.
Entries zip_entries(const fs::path& archive) {
  Entries entries;
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!zip) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (file) {
      zip_fread(file, content.data(), content.size());
      zip_fclose(file);
    }
    entries.emplace_back(st.name, content);
  }
  zip_discard(zip);
  return entries;
}

// The Windows release: the program and the web view's loader packed side by
// side, signed for the Windows program's required files.
TEST_F(ReleaseTool, PacksAndSignsAWindowsRelease) {
  std::string public_key = keygen();
  test_support::write_bytes(dir_.path() / "Nuvra_Parlora.exe", std::string("MZ program\0\x01", 13));
  test_support::write_bytes(dir_.path() / "WebView2Loader.dll", "MZ loader");
  ToolRun packed = run("pack --out release.zip --file Nuvra_Parlora.exe --file ./WebView2Loader.dll");
  ASSERT_EQ(packed.status, 0) << packed.err;

  EXPECT_EQ(zip_entries(dir_.path() / "release.zip"),
            (Entries{{"Nuvra_Parlora.exe", std::string("MZ program\0\x01", 13)}, {"WebView2Loader.dll", "MZ loader"}}));

  ToolRun signed_run = run("sign --private key.pem --archive release.zip --version 0.20.0 --url http://127.0.0.1:1/w.zip "
                           "--notes n --file Nuvra_Parlora.exe --file WebView2Loader.dll --target windows --out m.json");
  ASSERT_EQ(signed_run.status, 0) << signed_run.err;
  auto manifest = update::read_manifest(test_support::read_bytes(dir_.path() / "m.json"));
  ASSERT_TRUE(manifest) << manifest.error().message;
  // What the Windows program checks: its own two required files.
  EXPECT_TRUE(update::validate_manifest(*manifest, update::kWindowsRequiredFiles));
  EXPECT_TRUE(update::verify_manifest_signature(*manifest, public_key));
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].sha256, *update::sha256_hex(dir_.path() / "Nuvra_Parlora.exe"));

  // Never over an existing archive, never two files of one name, never a missing one.
  const std::string before = test_support::read_bytes(dir_.path() / "release.zip");
  struct Case {
    std::string args;
    std::string error;
  };
  fs::create_directory(dir_.path() / "sub");
  test_support::write_bytes(dir_.path() / "sub" / "Nuvra_Parlora.exe", "other");
  for (const Case& c : {
           Case{"pack --out release.zip --file Nuvra_Parlora.exe", "nuvra-release: cannot create archive 'release.zip': "},
           Case{"pack --out two.zip --file Nuvra_Parlora.exe --file sub/Nuvra_Parlora.exe",
                "nuvra-release: two files are named 'Nuvra_Parlora.exe'\n"},
           Case{"pack --out none.zip --file missing.dll", "nuvra-release: cannot read 'missing.dll': "},
       }) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_TRUE(r.err.starts_with(c.error)) << c.args << "\n" << r.err;
  }
  EXPECT_EQ(test_support::read_bytes(dir_.path() / "release.zip"), before);
  EXPECT_FALSE(fs::exists(dir_.path() / "two.zip"));
  EXPECT_FALSE(fs::exists(dir_.path() / "none.zip"));
  ToolRun usage = run("pack --out x.zip");
  EXPECT_EQ(usage.status, 2);
}

TEST_F(ReleaseTool, BadInputGetsAClearError) {
  keygen();
  update_test::write_zip(dir_.path() / "release.zip", {{"nuvra-parlora", "x"}, {"a/dup", "1"}, {"b/dup", "2"}});
  struct Case {
    std::string args;
    int status;
    std::string error;
  };
  for (const Case& c : {
           Case{"sign --private key.pem --archive release.zip --version 1 --url u --file missing", 1,
                "nuvra-release: archive has no entry named 'missing'\n"},
           Case{"sign --private key.pem --archive release.zip --version 1 --url u --file nuvra-parlora --file dup", 1,
                "nuvra-release: archive has more than one entry named 'dup'\n"},
           Case{"sign --private key.pem --archive release.zip --version 1 --url u --file nuvra-parlora --target windows",
                1, "nuvra-release: update manifest is missing required file 'Nuvra_Parlora.exe'\n"},
           Case{"sign --private key.pem --archive nope.zip --version 1 --url u --file nuvra-parlora", 1,
                "nuvra-release: cannot read archive 'nope.zip': No such file or directory\n"},
           Case{"sign --private release.zip --archive release.zip --version 1 --url u --file nuvra-parlora", 1,
                "nuvra-release: 'release.zip' holds no readable private key"},
           Case{"sign --private key.pem --archive release.zip --version 1 --url u", 2,
                "nuvra-release: at least one --file is needed\n"},
           Case{"sign --private key.pem --archive release.zip --url u --file nuvra-parlora", 2,
                "nuvra-release: missing --version\n"},
           Case{"sign --private key.pem --archive release.zip --version 1 --url u --notes a --notes-file b --file x", 2,
                "nuvra-release: give --notes or --notes-file, not both\n"},
           Case{"keygen --private", 2, "nuvra-release: option '--private' needs a value\n"},
           Case{"keygen --public x", 2, "nuvra-release: unknown option '--public' for keygen\n"},
           Case{"publish", 2, "nuvra-release: unknown command 'publish'\n"},
       }) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_TRUE(r.err.starts_with(c.error)) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

}  // namespace
