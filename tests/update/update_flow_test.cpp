// The update check on the headless backend against a local HTTP server,
// with real signed manifests and real ZIP archives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dir_snapshot.hpp"
#include "ed25519_signer.hpp"
#include "file_bytes.hpp"
#include "http_test_server.hpp"
#include "other_user.hpp"
#include "platform/file.hpp"
#include "platform/headless.hpp"
#include "platform/system.hpp"
#include "small_disk.hpp"
#include "stderr_capture.hpp"
#include "temp_folder.hpp"
#include "tray/tray.hpp"
#include "update/archive_size_limit.hpp"
#include "update/check.hpp"
#include "update/manifest.hpp"
#include "update/progress.hpp"
#include "update/sha256.hpp"
#include "update/signed_payload.hpp"
#include "update/update_script.hpp"
#include "update_app.hpp"
#include "zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
namespace headless = platform::headless;
using update_test::ZipEntry;

// 2029 bytes in all: 28 for the first two lines, 2000 '#' and a line break. Cases below that alter
// the listed size or a single byte start from this length.
const std::string kNewExe = "#!/bin/sh\n# the new version\n" + std::string(2000, '#') + "\n";
const std::string kReadme = "Read me.\n";

// Hashes a string by way of a file, because sha256_hex takes a path. Each call overwrites
// `scratch`, so it must be a writable place that no test inspects.
std::string digest_of(const std::string& content, const fs::path& scratch) {
  test_support::write_bytes(scratch, content);
  return *update::sha256_hex(scratch);
}

// The members are public so the failure table below can arrange and check them.
class UpdateFlow : public testing::Test {
 public:
  // The headless backend's records and check_in_progress are global and outlive a fixture, so they
  // are cleared here and again in TearDown. The installed program is then laid out under names
  // with spaces, which makes each path and script value carry them.
  void SetUp() override {
    headless::reset();
    update::check_in_progress = false;
    install_ = root_.path() / "Program Files" / "Nuvra Parlora";
    exe_ = install_ / "My Parlora";  // renamed by the user
    temp_ = root_.path() / "tmp";
    fs::create_directories(install_);
    fs::create_directories(temp_);
    test_support::write_bytes(exe_, "old executable\n");
    fs::permissions(exe_, fs::perms(0755));
    test_support::write_bytes(install_ / "settings-note.txt", "kept\n");
    // Taken once the files and the executable's mode are in place. The snapshot leaves out
    // .update-staging, so a test can compare it even while verified files are waiting there.
    before_ = update_test::snapshot(install_);
    // Stands in for the installer script's first act: it claims its folder.
    answerer_ = std::thread([this] {
      // Counts the spawn records already handled. Each new one of the form {"/bin/sh", script} is
      // answered by creating "script-running" beside the script; without that folder a check gives
      // up after script_start_limit.
      std::size_t seen = 0;
      while (!stop_answering_) {
        auto spawns = headless::spawned();
        // With one spawn handled, seen is 1; after a reset the list is empty, 0 < 1 puts seen back
        // to 0, and the next spawn at index 0 is answered again.
        if (spawns.size() < seen) seen = 0;  // a reset within the test
        for (; seen < spawns.size(); ++seen) {
          // A record passed over here still counts as seen, so setting answer_scripts_ back to
          // true would not answer it later.
          if (!answer_scripts_ || spawns[seen].size() != 2) continue;
          std::error_code ignored;
          // The private folder may already be gone when the answer comes; the error is dropped so
          // that the thread does not throw.
          fs::create_directory(fs::path(spawns[seen][1]).parent_path() / "script-running", ignored);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void TearDown() override {
    // The thread must be told to stop and be joined first: it reads the backend's spawn list and
    // the fixture's members, and destroying a std::thread that is still joinable ends the process.
    stop_answering_ = true;
    answerer_.join();
    headless::reset();
    update::check_in_progress = false;
  }

  // The archive the server offers and the manifest describing it.
  void offer(const std::vector<ZipEntry>& entries, std::vector<update::ManifestFile> files,
             std::string version = "0.20.0", std::string notes = "") {
    // The archive has to exist before its digest can go into the manifest, and signing comes last
    // because the signature is made from the fields as they stand. A test that edits manifest_
    // afterwards must call sign() again, or leaves the signature stale on purpose.
    update_test::write_zip(served_archive(), entries);
    manifest_ = update::Manifest{};
    manifest_.version = std::move(version);
    manifest_.url = server_.base_url() + "/downloads/archive.zip";
    manifest_.sha256 = *update::sha256_hex(served_archive());
    manifest_.notes = std::move(notes);
    manifest_.files = std::move(files);
    sign();
  }
  void offer_default(std::string notes = "") {
    // The executable lies under bin/ in the archive but is listed by its bare name, so a check
    // must match on the last part of the path. The third entry is in no list and must not be
    // staged.
    offer({{"bin/nuvra-parlora", kNewExe}, {"README.txt", kReadme}, {"unlisted.txt", "not in the manifest"}},
          {file("nuvra-parlora", kNewExe), file("README.txt", kReadme)}, "0.20.0", std::move(notes));
  }
  // Describes a file by the digest and length of its content: kReadme gives a size of 9. The
  // scratch file lies directly under root_, outside both the install folder and the temp folder,
  // so neither comparison sees it.
  update::ManifestFile file(const std::string& name, const std::string& content) {
    return update::ManifestFile{name, digest_of(content, root_.path() / "scratch"), content.size()};
  }
  // Uses the private half of the key whose public half settings() hands to the updater.
  void sign() { manifest_.signature = signer_.sign_base64(update::signed_payload_bytes(manifest_)); }

  // Called for each manifest request unless manifest_body_ is set, so changes made to manifest_
  // after offer() reach the client.
  std::string manifest_json() const {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : manifest_.files) files.push_back({{"name", f.name}, {"sha256", f.sha256}, {"size", f.size}});
    return nlohmann::json{{"version", manifest_.version}, {"url", manifest_.url},      {"sha256", manifest_.sha256},
                          {"notes", manifest_.notes},     {"files", files},            {"signature", manifest_.signature}}
        .dump();
  }

  // Copies exe_ and temp_ as they are now, so a test that moves either must do so before this
  // call. The zero start-up delay and the 300 ms script limit keep tests short; the latter also
  // appears in an expected message.
  update::CheckSettings settings() const {
    update::CheckSettings s;
    s.manifest_url = server_.base_url() + "/downloads/linux/latest.json";
    s.running_version = "0.19.0";
    s.public_key = signer_.public_key_base64();
    s.executable_path = exe_;
    s.temp_dir = temp_;
    s.startup_delay = std::chrono::milliseconds(0);
    s.script_start_limit = std::chrono::milliseconds(300);
    s.self_update = true;  // whatever the build says
    return s;
  }

  // Kept outside install_ and temp_, so the served copy is not mistaken for something a check left
  // behind.
  fs::path served_archive() const { return root_.path() / "served.zip"; }
  fs::path staging() const { return install_ / ".update-staging"; }
  // What a check left in the temp folder: at most its private folder.
  std::vector<std::string> temp_entries() const {
    // With an error code the iterator turns into an end iterator when temp_ is missing or is a
    // plain file, and the list stays empty instead of the test throwing.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp_, ec)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path work_dir() const {
    // Gives the folder only when it is the sole entry of temp_; with none, or with others beside
    // it, the result is an empty path and script() and downloaded_archive() become bare relative
    // names. Tests that put their own entries into temp_ need another way to find the folder.
    auto names = temp_entries();
    return names.size() == 1 && names[0].starts_with("nuvra-update-") ? temp_ / names[0] : fs::path();
  }
  fs::path script() const { return work_dir() / "nuvra-voice-update.sh"; }
  fs::path downloaded_archive() const { return work_dir() / "nuvra-voice-update-0.20.0.zip"; }

  void serve(const testing_http::ReceivedRequest& request, testing_http::Exchange& exchange) {
    // Requests are handled one at a time. Test bodies do not take this lock; they arrange the
    // answers before they start a check.
    std::lock_guard lock(mutex_);
    if (request.target == "/downloads/linux/latest.json") {
      if (manifest_status_ != 200) return exchange.reply(manifest_status_, "no manifest here");
      return exchange.reply(200, manifest_body_.empty() ? manifest_json() : manifest_body_,
                            {{"Content-Type", "application/json"}});
    }
    if (request.target == "/downloads/archive.zip") {
      if (archive_status_ != 200) return exchange.reply(archive_status_, "no archive here");
      // The padding follows the archive's own bytes and is left out of the manifest's digest,
      // which was taken from the file.
      std::string bytes = test_support::read_bytes(served_archive()) + archive_padding_;
      // Written by hand so that Content-Length can be left out; the end of such a body is then
      // marked by closing the connection. When the length is sent, it includes the padding.
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n";
      if (send_length_) head += "Content-Length: " + std::to_string(bytes.size()) + "\r\n";
      exchange.write_raw(head + "\r\n");
      exchange.write_raw(bytes);
      return;
    }
    exchange.reply(404, "not found");
  }

  // Declared first and therefore destroyed last, after the members that work with files inside it.
  test_support::TempFolder root_;
  fs::path install_, exe_, temp_;
  update_test::DirSnapshot before_;
  update_test::Ed25519Signer signer_;
  update::Manifest manifest_;
  std::mutex mutex_;
  int manifest_status_ = 200;
  int archive_status_ = 200;
  bool send_length_ = true;
  std::string manifest_body_;  // overrides the signed manifest when set
  std::string archive_padding_;  // served after the archive's bytes
  // Atomic because the answering thread reads it while a test may be changing it; the same goes
  // for stop_answering_.
  std::atomic<bool> answer_scripts_{true};
  std::atomic<bool> stop_answering_{false};
  std::thread answerer_;
  // Declared last: the handler reads the members above, so they are constructed before the server
  // and destroyed after it.
  testing_http::HttpTestServer server_{[this](const auto& r, auto& e) { serve(r, e); }};
};

TEST_F(UpdateFlow, FullUpdateUpToTheLaunchedScript) {
  // The blanks and the line break around the notes are there to be trimmed; the question below
  // shows just "Faster start." between its blank lines.
  offer_default("  Faster start.\n  ");
  // Stands for "Yes" and must be queued before the check starts, since check() asks its question
  // and goes through the whole update before it returns.
  headless::queue_answers({true});
  update_test::UpdateApp app(settings());
  ASSERT_TRUE(app.ready());

  auto result = update::check(app.handle(), true);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_FALSE(update::check_in_progress);

  auto dialogs = headless::dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, headless::DialogRecord::Kind::Question);
  EXPECT_EQ(dialogs[0].title, "Update available");
  EXPECT_EQ(dialogs[0].text,
            "A new version of Nuvra Parlora is available.\n\nCurrent: 0.19.0\nLatest: 0.20.0\n\nFaster start.\n\n"
            "Download and install the update now?");

  auto evals = headless::evals("main");
  // How many percentage reports arrive depends on how the download is split into reads, so the
  // test fixes the first snippet and the last three and leaves the middle open. Four is the least:
  // start, 100%, verifying, installing.
  ASSERT_GE(evals.size(), 4u);
  EXPECT_EQ(evals.front(), update::progress_snippet(0, "Downloading update\u2026"));
  EXPECT_EQ(evals[evals.size() - 3], update::progress_snippet(100, "Downloading update\u2026 100%"));
  EXPECT_EQ(evals[evals.size() - 2], update::progress_snippet(100, "Verifying update\u2026"));
  EXPECT_EQ(evals.back(), update::progress_snippet(100, "Installing update 0.20.0\u2026"));

  // Verified files wait in the staging directory under their manifest names.
  EXPECT_EQ(test_support::read_bytes(staging() / "nuvra-parlora"), kNewExe);
  // Staged under the bare manifest name; the next two checks show that neither the unlisted entry
  // nor the archive's bin/ folder came along.
  EXPECT_EQ(test_support::read_bytes(staging() / "README.txt"), kReadme);
  EXPECT_FALSE(fs::exists(staging() / "unlisted.txt"));
  EXPECT_FALSE(fs::exists(staging() / "bin"));
  EXPECT_TRUE(fs::exists(downloaded_archive()));

  // Archive and script wait in a fresh folder only this user can reach.
  ASSERT_FALSE(work_dir().empty()) << "temp folder holds: " << testing::PrintToString(temp_entries());
  struct stat st {};
  // lstat looks at the name itself, so a link to a directory would fail the S_ISDIR check instead
  // of passing as its target.
  ASSERT_EQ(lstat(work_dir().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask keeps the permission bits with setuid, setgid and sticky and drops the file type, so
  // 0700 also rules out those three.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  // The script was written and started; the app was asked to exit with 0.
  EXPECT_EQ(headless::spawned(), (std::vector<std::vector<std::string>>{{"/bin/sh", script().string()}}));
  // The script text is generated again from the expected values and compared whole. The last value
  // is "My Parlora", the name the executable has on disk, not the "nuvra-parlora" of the manifest;
  // the process id is the test's own, because the app runs on a thread of it.
  update::UpdateScriptValues values{platform::current_process_id(), install_.string(), staging().string(), "My Parlora"};
  EXPECT_EQ(test_support::read_bytes(script()), update::posix_update_script(values, work_dir().string()));
  EXPECT_EQ(headless::wait_for_exit(), 0);

  // Only the script replaces program files.
  EXPECT_EQ(update_test::snapshot(install_), before_);

  auto requests = server_.requests();
  // At least the manifest and the archive. The manifest comes first, and its request asks for
  // JSON.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(UpdateFlow, DecliningLeavesNothingBehind) {
  offer_default();
  // Stands for "No". The request count of 1 at the end shows that just the manifest was fetched:
  // the archive is not downloaded ahead of the answer.
  headless::queue_answers({false});
  update_test::UpdateApp app(settings());
  ASSERT_TRUE(update::check(app.handle(), true));
  EXPECT_EQ(headless::dialogs().size(), 1u);
  EXPECT_TRUE(headless::evals("main").empty());
  EXPECT_TRUE(temp_entries().empty());
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_TRUE(headless::spawned().empty());
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UpdateFlow, NothingNewerIsShownOnlyToManualChecks) {
  // "v0.19.0" compares equal to the running "0.19.0", so the leading v carries no weight. The
  // first check below is a start-up one and must stay silent; the second is manual and gets the
  // information dialog.
  offer({{"nuvra-parlora", kNewExe}}, {file("nuvra-parlora", kNewExe)}, "v0.19.0");
  update_test::UpdateApp app(settings());
  ASSERT_TRUE(update::check(app.handle(), false));
  EXPECT_TRUE(headless::dialogs().empty());
  ASSERT_TRUE(update::check(app.handle(), true));
  auto dialogs = headless::dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, headless::DialogRecord::Kind::Info);
  EXPECT_EQ(dialogs[0].title, "No update available");
  EXPECT_EQ(dialogs[0].text, "Nuvra Parlora 0.19.0 is up to date.");
  EXPECT_TRUE(headless::evals("main").empty());
}

TEST_F(UpdateFlow, UnknownLengthDownloadsWithoutProgressReports) {
  offer_default();
  // Without a Content-Length there is no total to take a percentage of, so the whole list of
  // snippets is known in advance: start, verifying, installing.
  send_length_ = false;
  headless::queue_answers({true});
  update_test::UpdateApp app(settings());
  ASSERT_TRUE(update::check(app.handle(), true));
  EXPECT_EQ(headless::evals("main"),
            (std::vector<std::string>{update::progress_snippet(0, "Downloading update\u2026"),
                                      update::progress_snippet(100, "Verifying update\u2026"),
                                      update::progress_snippet(100, "Installing update 0.20.0\u2026")}));
  EXPECT_EQ(test_support::read_bytes(staging() / "nuvra-parlora"), kNewExe);
}

// ---- failures: the message, and the installed program untouched ----

struct Failure {
  // Names the case in the test's name and in printed failures.
  const char* name;
  // Runs before settings() and the app exist, so it may still change paths, the manifest, the
  // server's answers or the archive.
  std::function<void(UpdateFlow&)> arrange;
  // Gets the fixture because some messages hold values known only after the arrangement, such as
  // the served archive's digest, the temp path or a size limit.
  std::function<std::string(UpdateFlow&)> message;
  // Extra checks for one case, run after the shared ones; by default there are none.
  std::function<void(UpdateFlow&)> also = [](UpdateFlow&) {};
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// object's raw bytes.
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class UpdateFailure : public UpdateFlow, public testing::WithParamInterface<Failure> {};

TEST_P(UpdateFailure, EndsTheCheckWithItsMessage) {
  // The table's functions take the base fixture, so they get this object under that type.
  UpdateFlow& f = *this;
  GetParam().arrange(f);
  // Queued for every row. Cases that fail before the question leave the answer unused, and
  // TearDown clears it.
  headless::queue_answers({true});
  update_test::UpdateApp app(settings());
  auto result = update::check(app.handle(), true);
  ASSERT_FALSE(result) << "the check succeeded";
  // The expected text is built after the check has run, from the fixture as the arrangement left
  // it.
  EXPECT_EQ(result.error().message, GetParam().message(f));
  EXPECT_FALSE(update::check_in_progress);
  EXPECT_EQ(update_test::snapshot(install_), before_) << "the installed program changed";
  EXPECT_TRUE(temp_entries().empty()) << "left in the temp folder: " << testing::PrintToString(temp_entries());
  // A zero limit asks for the present state without waiting: no exit may have been requested, as a
  // failed update must leave the app running.
  EXPECT_FALSE(headless::wait_for_exit(std::chrono::milliseconds(0)).has_value());
  EXPECT_FALSE(fs::exists(staging())) << "the staging folder stays and fills the install folder's disk";
  // Past the question the progress box goes away again.
  auto evals = headless::evals("main");
  // An empty list means that the check failed before the progress box was shown, so there is
  // nothing to take away.
  if (!evals.empty()) EXPECT_EQ(evals.back(), update::progress_removal_snippet());
  GetParam().also(f);
}

std::string fixed(std::string text) { return text; }

// Each row gives a name, an arrangement, the exact message and, where needed, extra checks. The
// names become parts of test names, so they must be unique and made of letters, digits and
// underscores. In manifest_unreadable, column 30 is the closing brace of the 30-character body,
// the place where the missing key becomes certain.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateFailure,
    testing::Values(
        Failure{"manifest_status",
                [](UpdateFlow& f) { f.offer_default(); f.manifest_status_ = 404; },
                [](UpdateFlow&) { return fixed("server returned HTTP status 404"); },
                [](UpdateFlow&) { EXPECT_TRUE(headless::dialogs().empty()); }},
        Failure{"manifest_unreadable",
                [](UpdateFlow& f) { f.offer_default(); f.manifest_body_ = R"({"version":"0.20.0","url":"u"})"; },
                [](UpdateFlow&) { return fixed("Failed to read JSON: missing key \"sha256\" at line 1, column 30"); }},
        Failure{"manifest_too_large",
                [](UpdateFlow& f) {
                  f.offer_default();
                  // The wrapper around the notes adds 12 bytes, so the body is just that much over
                  // the limit. It need not be signed, as it is refused while being read.
                  f.manifest_body_ = R"({"notes":")" + std::string(update::kManifestSizeLimit, 'n') + R"("})";
                },
                [](UpdateFlow&) { return fixed("answer body is larger than 1048576 bytes"); }},
        Failure{"manifest_invalid",
                [](UpdateFlow& f) { f.offer_default(); f.manifest_.files.clear(); f.sign(); },
                [](UpdateFlow&) { return fixed("update manifest is missing file hashes"); }},
        Failure{"signature_of_other_notes",
                [](UpdateFlow& f) { f.offer_default("Notes."); f.manifest_.notes = "Notes.\n"; },
                [](UpdateFlow&) { return fixed("update manifest signature verification failed"); },
                [](UpdateFlow&) { EXPECT_TRUE(headless::dialogs().empty()); }},
        Failure{"bad_signature_on_the_running_version",
                [](UpdateFlow& f) {
                  // Signed with "Notes." and then changed without signing again. The version
                  // equals the running one, so a check that compared versions first would report
                  // "up to date" and succeed; the expected signature error fixes the order.
                  f.offer({{"nuvra-parlora", kNewExe}}, {f.file("nuvra-parlora", kNewExe)}, "0.19.0", "Notes.");
                  f.manifest_.notes = "Other notes.";
                },
                [](UpdateFlow&) { return fixed("update manifest signature verification failed"); },
                [](UpdateFlow&) { EXPECT_TRUE(headless::dialogs().empty()) << "compared before it was verified"; }},
        Failure{"archive_status",
                [](UpdateFlow& f) { f.offer_default(); f.archive_status_ = 500; },
                [](UpdateFlow&) { return fixed("server returned HTTP status 500"); }},
        Failure{"archive_digest_mismatch",
                [](UpdateFlow& f) {
                  f.offer_default();
                  // A well-formed digest that is wrong, signed again so that the signature holds
                  // and the comparison with the download is what fails. The message shows it in
                  // lower case, so upper-case digests are accepted and folded.
                  f.manifest_.sha256 = std::string(64, 'A');
                  f.sign();
                },
                [](UpdateFlow& f) {
                  return "SHA-256 mismatch: expected " + std::string(64, 'a') + ", got " +
                         *update::sha256_hex(f.served_archive());
                },
                [](UpdateFlow& f) { EXPECT_FALSE(fs::exists(f.staging())); }},
        Failure{"not_a_zip",
                [](UpdateFlow& f) {
                  f.offer_default();
                  test_support::write_bytes(f.served_archive(), "this is not an archive");
                  // The digest is made to match the text file and signed, so the check gets past
                  // verification of the download and fails on opening it as an archive.
                  f.manifest_.sha256 = *update::sha256_hex(f.served_archive());
                  f.sign();
                },
                [](UpdateFlow&) { return fixed("Not a zip archive"); }},
        Failure{"entry_of_wrong_size",
                [](UpdateFlow& f) {
                  // Listed as 2030 bytes while the entry has 2029. first.txt stands ahead of it in
                  // the archive, so this failure can come with a good file already staged, and the
                  // staging folder must still go.
                  auto exe = f.file("nuvra-parlora", kNewExe);
                  exe.size += 1;
                  f.offer({{"first.txt", "first"}, {"nuvra-parlora", kNewExe}, {"README.txt", kReadme}},
                          {f.file("first.txt", "first"), exe, f.file("README.txt", kReadme)});
                },
                [](UpdateFlow&) { return fixed("update archive entry 'nuvra-parlora' has unexpected size"); }},
        Failure{"listed_file_missing",
                [](UpdateFlow& f) {
                  // What the archive does hold is valid; the message names the listed file that
                  // was left without an entry.
                  f.offer({{"nuvra-parlora", kNewExe}}, {f.file("nuvra-parlora", kNewExe), f.file("README.txt", kReadme)});
                },
                [](UpdateFlow&) { return fixed("update missing expected file 'README.txt'"); }},
        Failure{"later_entry_of_the_same_name_overwrites",
                [](UpdateFlow& f) {
                  // Both entries come down to the name "nuvra-parlora". The forged one keeps the
                  // length and changes the first byte, so the size check passes and the digest of
                  // the staged file has to catch it.
                  std::string forged = kNewExe;
                  forged[0] = '?';
                  f.offer({{"nuvra-parlora", kNewExe}, {"bin/nuvra-parlora", forged}}, {f.file("nuvra-parlora", kNewExe)});
                },
                [](UpdateFlow&) { return fixed("update file 'nuvra-parlora' failed SHA-256 verification"); }},
        Failure{"staged_digest_differs",
                [](UpdateFlow& f) {
                  auto readme = f.file("README.txt", kReadme);
                  // "Read me!\n" is 9 bytes long like kReadme, so the listed size is right and
                  // nothing but the digest differs.
                  readme.sha256 = f.file("README.txt", "Read me!\n").sha256;
                  f.offer({{"nuvra-parlora", kNewExe}, {"README.txt", kReadme}}, {f.file("nuvra-parlora", kNewExe), readme});
                },
                [](UpdateFlow&) { return fixed("update file 'README.txt' failed SHA-256 verification"); }},
        Failure{"unsafe_names_are_never_written",
                [](UpdateFlow& f) {
                  // Unlike bin/nuvra-parlora, names with ".." or a leading slash are not reduced
                  // to their last part but passed over. Both listed files are then missing, and
                  // the message names the first of them.
                  f.offer({{"../nuvra-parlora", kNewExe}, {"../../README.txt", kReadme}, {"/tmp/README.txt", kReadme}},
                          {f.file("nuvra-parlora", kNewExe), f.file("README.txt", kReadme)});
                },
                [](UpdateFlow&) { return fixed("update missing expected file 'nuvra-parlora'"); },
                [](UpdateFlow& f) {
                  // These are the places the names would lead to from the staging folder: one
                  // level up is the install folder, two levels up its parent.
                  EXPECT_FALSE(fs::exists(f.install_ / "nuvra-parlora"));
                  EXPECT_FALSE(fs::exists(f.install_.parent_path() / "README.txt"));
                }},
        Failure{"encrypted_entry",
                [](UpdateFlow& f) {
                  // Size and digest in the manifest are right; the entry fails because the updater
                  // has no password to open it with.
                  f.offer({{"nuvra-parlora", kNewExe, ZipEntry::Kind::Encrypted}}, {f.file("nuvra-parlora", kNewExe)});
                },
                [](UpdateFlow&) { return fixed("No password provided"); }},
        Failure{"unlisted_encrypted_entry",
                [](UpdateFlow& f) {
                  // The encrypted entry is in no list and would not be staged, yet it ends the
                  // check: entries are opened before it is decided whether they are wanted.
                  f.offer({{"nuvra-parlora", kNewExe}, {"secret.txt", "x", ZipEntry::Kind::Encrypted}},
                          {f.file("nuvra-parlora", kNewExe)});
                },
                [](UpdateFlow&) { return fixed("No password provided"); }},
        Failure{"unsupported_method",
                [](UpdateFlow& f) {
                  // The content is stored unchanged and the manifest describes it correctly, so
                  // the method number in the headers is all that stops the extraction.
                  f.offer({{"nuvra-parlora", kNewExe, ZipEntry::Kind::UnsupportedMethod}},
                          {f.file("nuvra-parlora", kNewExe)});
                },
                [](UpdateFlow&) { return fixed("Compression method not supported"); }},
        Failure{"no_install_directory",
                [](UpdateFlow& f) { f.offer_default(); f.exe_ = "nuvra-parlora"; },
                [](UpdateFlow&) { return fixed("cannot determine install directory"); }},
        Failure{"no_usable_temp_folder",
                [](UpdateFlow& f) {
                  f.offer_default();
                  // A plain file takes the folder's place, so creating anything below it fails
                  // with "Not a directory", even for root, whom permission bits would not stop.
                  fs::remove(f.temp_);
                  test_support::write_bytes(f.temp_, "a file where the temp folder should be");
                },
                [](UpdateFlow& f) {
                  return "cannot create a private folder in '" + f.temp_.string() + "': Not a directory";
                },
                [](UpdateFlow& f) {
                  // The one request is for the manifest: the private folder has to be there before
                  // the archive is asked for.
                  EXPECT_EQ(f.server_.requests().size(), 1u) << "the archive was fetched all the same";
                  EXPECT_FALSE(fs::exists(f.staging()));
                }},
        Failure{"archive_longer_than_its_files_allow",
                [](UpdateFlow& f) {
                  f.offer_default();
                  // 2 << 20 is 2097152 bytes, against 2038 bytes of listed files. With no length
                  // announced, the check can notice the excess only by counting what arrives.
                  f.archive_padding_ = std::string(2 << 20, 'p');
                  f.send_length_ = false;
                },
                [](UpdateFlow& f) {
                  return "the update archive is larger than its listed files allow (" +
                         std::to_string(update::archive_size_limit(f.manifest_.files)) + " bytes)";
                },
                [](UpdateFlow& f) { EXPECT_FALSE(fs::exists(f.staging())) << "extracted all the same"; }},
        Failure{"archive_announced_longer_than_its_files_allow",
                [](UpdateFlow& f) {
                  f.offer_default();
                  f.archive_padding_ = std::string(2 << 20, 'p');
                },
                [](UpdateFlow& f) {
                  // The same sum that serve() announces as Content-Length: archive plus padding.
                  // The message ends with it, so here the header is enough to refuse the download.
                  auto served = fs::file_size(f.served_archive()) + f.archive_padding_.size();
                  return "the update archive is larger than its listed files allow (" +
                         std::to_string(update::archive_size_limit(f.manifest_.files)) +
                         " bytes): the server announced " + std::to_string(served);
                }},
        Failure{"version_part_beyond_64_bits",
                [](UpdateFlow& f) {
                  // The middle part is above 18446744073709551615, the largest unsigned 64-bit
                  // value. The check must report it instead of wrapping or clamping the number and
                  // then comparing the wrong one.
                  f.offer({{"nuvra-parlora", kNewExe}}, {f.file("nuvra-parlora", kNewExe)},
                          "0.99999999999999999999999.0");
                },
                [](UpdateFlow&) {
                  return fixed("update manifest version '0.99999999999999999999999.0' has a number too large to compare");
                },
                [](UpdateFlow&) { EXPECT_TRUE(headless::dialogs().empty()) << "offered or called up to date"; }},
        Failure{"script_never_answers",
                [](UpdateFlow& f) {
                  f.offer_default();
                  // The script is recorded as started but its folder is not claimed, so the check
                  // runs into the 300 ms limit set in settings().
                  f.answer_scripts_ = false;
                },
                [](UpdateFlow&) { return fixed("the update script did not start within 300 ms"); },
                [](UpdateFlow& f) {
                  // The script was started once and not tried again after the limit ran out.
                  EXPECT_EQ(headless::spawned().size(), 1u);
                  EXPECT_TRUE(f.temp_entries().empty()) << "the script could still take the folder";
                }},
        Failure{"script_cannot_be_started",
                [](UpdateFlow& f) {
                  f.offer_default();
                  // The attempt is still recorded, so spawned() holds one entry afterwards
                  // although the start failed.
                  headless::set_spawn_failure("No such file or directory");
                  // A script that never started claims nothing; an answer racing
                  // the folder's removal would keep it.
                  f.answer_scripts_ = false;
                },
                [](UpdateFlow&) { return fixed("No such file or directory"); },
                [](UpdateFlow&) { EXPECT_EQ(headless::spawned().size(), 1u); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what others can do to an update ----

// A temp folder that other users can write: sticky as /tmp is, where the
// kernel may refuse links of others on its own (fs.protected_symlinks), and
// plain, where nothing but the program itself protects the user.
struct SharedTemp {
  const char* name;
  // Applied with fs::permissions, which sets the bits exactly; the umask plays no part.
  fs::perms mode;
};

void PrintTo(const SharedTemp& c, std::ostream* os) { *os << c.name; }

class HostileTemp : public UpdateFlow, public testing::WithParamInterface<SharedTemp> {};

TEST_P(HostileTemp, NamesPreparedByAnotherUserChangeNothing) {
  // The other user has to pass through root_ to reach temp_, so search permission for everyone is
  // needed here.
  fs::permissions(root_.path(), fs::perms(0755));
  fs::permissions(temp_, GetParam().mode);
  const fs::path victim = root_.path() / "victim.txt";
  test_support::write_bytes(victim, "the user's own file\n");

  // Another user links the archive's name to the user's file and takes the
  // script's name. Without root there is no other user: the test plants
  // them itself, which the program must refuse to follow just the same.
  const std::string link = (temp_ / "nuvra-voice-update-0.20.0.zip").string();
  const std::string taken = (temp_ / "nuvra-voice-update.sh").string();
  const std::string target = victim.string();
  // Reports success as a bool instead of asserting, because it may run under the other user
  // through run_as. O_EXCL makes it fail if the script's name already exists, so a true result
  // means that both names were planted here.
  auto plant = [&] {
    if (symlink(target.c_str(), link.c_str()) != 0) return false;
    int fd = open(taken.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && close(fd) == 0;
  };
  auto other = test_support::other_user();
  ASSERT_TRUE(other ? test_support::run_as(*other, plant) : plant());

  offer_default();
  headless::queue_answers({true});
  update_test::UpdateApp app(settings());
  auto result = update::check(app.handle(), true);
  ASSERT_TRUE(result) << result.error().message;

  // Had the archive been written to the planted name, the link would have led it into this file.
  // The two checks after it show that the link and the empty script file are still as planted.
  EXPECT_EQ(test_support::read_bytes(victim), "the user's own file\n");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::file_size(taken), 0u);
  auto spawned = headless::spawned();
  ASSERT_EQ(spawned.size(), 1u);
  // Taken from the spawn record, because temp_ now holds the planted names as well and work_dir()
  // works only with a single entry.
  fs::path script = spawned[0].at(1);
  // The script must lie one folder down from temp_, in the private folder, and not directly in
  // temp_ where the names were prepared.
  EXPECT_EQ(script.parent_path().parent_path(), temp_);
  EXPECT_TRUE(script.parent_path().filename().string().starts_with("nuvra-update-"));
  struct stat st {};
  ASSERT_EQ(lstat(script.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_TRUE(fs::exists(script.parent_path() / "nuvra-voice-update-0.20.0.zip"));
  // The name still belongs to the other user, so the file was neither replaced nor taken over.
  if (other) {
    ASSERT_EQ(lstat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other->uid);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileTemp,
                         testing::Values(SharedTemp{"sticky", fs::perms(01777)}, SharedTemp{"plain", fs::perms(0777)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, AnInstallTheUserCannotChangeIsNotOffered) {
  offer_default();
  update_test::UpdateApp app(settings());
  // Kept outside the branches so that the assertions run after the rights are back to normal.
  platform::Result<> result;
  if (auto other = test_support::other_user()) {
    // Root may write anywhere; the check runs with another user's rights
    // on a folder that user may read but not change, as under /opt.
    fs::permissions(root_.path(), fs::perms(0755));
    // Limited to this block, so the test looks at the results with its own rights again.
    test_support::ActingAs acting(*other);
    ASSERT_TRUE(acting.ok());
    result = update::check(app.handle(), false);
  } else {
    // Takes the write bit from the test's own folder. It is put back before any assertion, as a
    // failed ASSERT leaves the test at once and a read-only folder could not be emptied.
    fs::permissions(install_, fs::perms(0555));
    result = update::check(app.handle(), false);
    fs::permissions(install_, fs::perms(0755));
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cannot install updates into '" + install_.string() + "': Permission denied");
  EXPECT_TRUE(headless::dialogs().empty()) << "the update was offered";
  // Just the manifest was requested: whether the folder can be changed is settled before the user
  // is asked and before the download.
  EXPECT_EQ(server_.requests().size(), 1u) << "the archive was fetched";
  EXPECT_TRUE(temp_entries().empty());
  EXPECT_EQ(update_test::snapshot(install_), before_);
}

TEST_F(UpdateFlow, WhiteSpaceTheSignatureDoesNotCoverChangesNothing) {
  offer_default();
  // Added on the way: the signed message is built from trimmed values, so
  // the signature still holds, and the update must still work.
  const std::string nbsp = "\u00a0";
  // Changed after signing and deliberately not signed again. U+00A0 is two bytes in UTF-8 and not
  // ASCII white space, so the updater's trimming has to know it in the version, the URL and the
  // file names.
  manifest_.version = nbsp + "0.20.0 ";
  manifest_.url = nbsp + manifest_.url + nbsp;
  manifest_.files[1].name = nbsp + "README.txt" + nbsp;
  headless::queue_answers({true});
  update_test::UpdateApp app(settings());
  auto result = update::check(app.handle(), true);
  ASSERT_TRUE(result) << result.error().message;
  auto requests = server_.requests();
  // The target proves that the URL was used trimmed; the file names after it prove the same for
  // the version and the listed name.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/downloads/archive.zip");
  EXPECT_TRUE(fs::exists(downloaded_archive())) << testing::PrintToString(temp_entries());
  EXPECT_EQ(test_support::read_bytes(staging() / "README.txt"), kReadme);
  EXPECT_EQ(headless::evals("main").back(), update::progress_snippet(100, "Installing update 0.20.0\u2026"));
}

TEST_F(UpdateFlow, PackagedBuildLeavesUpdatesToThePackageManager) {
  offer_default();
  auto s = settings();
  s.self_update = false;
  // The tray is created in the setup hook, so its menu item is there to be chosen once the app
  // runs.
  update_test::UpdateApp app(s, [](const platform::AppHandle& a) { return tray::create(a); });
  update::spawn_startup_check(app.handle());
  // Succeeds and shows nothing: for a start-up check, a packaged build is no failure and no news.
  ASSERT_TRUE(update::check(app.handle(), false));
  EXPECT_TRUE(headless::dialogs().empty());

  ASSERT_TRUE(headless::choose_tray_item("check_updates"));
  auto dialogs = headless::wait_for_dialog_count(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, headless::DialogRecord::Kind::Info);
  EXPECT_EQ(dialogs[0].title, "Update");
  EXPECT_EQ(dialogs[0].text, "This copy of Nuvra Parlora is updated by your system's package manager.");
  // The dialog must come from a worker; opened on the main thread it would block the app's event
  // loop.
  EXPECT_NE(dialogs[0].thread, headless::main_thread_id());
  // Not even the manifest was fetched, by the start-up checks or by the manual one.
  EXPECT_TRUE(server_.requests().empty());
}

// A disk that fills names its folder in the message, and the staging
// folder does not stay to keep the install folder's disk full.
TEST_F(UpdateFlow, AFullDiskSaysWhichFolderAndLeavesNothing) {
  std::string payload;
  // The multiplication wraps at 2^32 and gives varied digits: "0", "2654435761", "1013904226" and
  // so on. A run of one character would deflate to almost nothing, while the temp folder's round
  // needs the compressed archive itself to exceed 256 KiB.
  for (int i = 0; payload.size() < (1u << 20); ++i) payload += std::to_string(i * 2654435761u);
  // Each round points the members at its small disk, so the normal paths are kept here and put
  // back at the start of the next round.
  const fs::path normal_install = install_, normal_exe = exe_, normal_temp = temp_;
  for (bool install_disk : {true, false}) {
    SCOPED_TRACE(install_disk ? "install folder's disk" : "temp folder's disk");
    headless::reset();
    install_ = normal_install;
    exe_ = normal_exe;
    temp_ = normal_temp;
    const fs::path mount_point = root_.path() / (install_disk ? "install disk" : "temp disk");
    fs::create_directories(mount_point);
    // Lives for one round; its destructor ends the helper process, so everything that looks at the
    // disk must stay inside the loop.
    update_test::SmallDisk disk(mount_point, 256);
    if (!disk.ready()) GTEST_SKIP() << "no user namespaces here to mount a small tmpfs";
    if (install_disk) {
      // The program is installed on the small disk and temp_ stays on the normal one, so the
      // archive downloads in full and the space runs out while the file is being staged.
      install_ = disk.path() / "Nuvra Parlora";
      exe_ = install_ / "nuvra-parlora";
      fs::create_directories(install_);
      test_support::write_bytes(exe_, "old executable\n");
      fs::permissions(exe_, fs::perms(0755));
    } else {
      temp_ = disk.path();
    }
    offer({{"nuvra-parlora", payload}}, {file("nuvra-parlora", payload)});
    // before_ describes the normal install folder; the round with its own install folder needs its
    // own snapshot.
    const auto installed_before = update_test::snapshot(install_);
    headless::queue_answers({true});
    update_test::UpdateApp app(settings());
    auto result = update::check(app.handle(), true);
    ASSERT_FALSE(result);
    if (install_disk) {
      EXPECT_EQ(result.error().message, "cannot write 'nuvra-parlora' in '" + staging().string() +
                                            "': No space left on device");
    } else {
      // The private folder's name ends in characters that are not known in advance, so the message
      // is compared at its beginning and its end.
      EXPECT_TRUE(result.error().message.starts_with("cannot write the update archive in '" + temp_.string() +
                                                     "/nuvra-update-"))
          << result.error().message;
      EXPECT_TRUE(result.error().message.ends_with("': No space left on device")) << result.error().message;
    }
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_TRUE(temp_entries().empty()) << testing::PrintToString(temp_entries());
    EXPECT_EQ(update_test::snapshot(install_), installed_before);
  }
}

// ---- how failures and concurrent checks reach the user ----

TEST_F(UpdateFlow, ManualFailureIsLoggedAndShown) {
  offer_default();
  manifest_status_ = 503;
  // Declared before the app, so it is destroyed after it and still catches what is written while
  // the app shuts down.
  test_support::StderrCapture err;
  update_test::UpdateApp app(settings());
  update::spawn_manual_check(app.handle());
  auto dialogs = headless::wait_for_dialog_count(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, headless::DialogRecord::Kind::Error);
  EXPECT_EQ(dialogs[0].title, "Update check failed");
  EXPECT_EQ(dialogs[0].text, "server returned HTTP status 503");
  EXPECT_NE(dialogs[0].thread, headless::main_thread_id());
  // Read once, without waiting: the test counts on the line being written before the dialog is
  // shown.
  EXPECT_NE(err.text().find("update check failed: server returned HTTP status 503\n"), std::string::npos);
}

// Whatever a worker throws ends as a failure report, never std::terminate.
TEST_F(UpdateFlow, AnExceptionOnTheWorkerIsReportedLikeAFailure) {
  struct Thrown {
    std::function<void()> raise;
    std::string message;
  };
  // One case for each way of catching: bad_alloc with a text of its own, other standard exceptions
  // with their what() text, and a thrown int, which has no text to report.
  const Thrown cases[] = {
      {[] { throw std::bad_alloc(); }, "out of memory"},
      {[] { throw std::runtime_error("disk on fire"); }, "internal error: disk on fire"},
      {[] { throw 42; }, "internal error"},
  };
  update_test::UpdateApp app(settings());
  for (const Thrown& c : cases) {
    for (bool manual : {false, true}) {
      SCOPED_TRACE(c.message + (manual ? " (manual)" : " (start-up)"));
      // Dialogs pile up over the six rounds, so each round compares with the count before it. The
      // first manual round goes from 0 to 1, and the start-up round after it must stay at 1.
      const std::size_t shown_before = headless::dialogs().size();
      test_support::StderrCapture err;
      // Called directly, so it has finished when it returns and the output can be compared at
      // once, without waiting.
      update::run_check_worker([&]() -> platform::Result<> {
        c.raise();
        return {};
      }, manual);
      EXPECT_EQ(err.text(), "update check failed: " + c.message + "\n");
      auto dialogs = headless::dialogs();
      ASSERT_EQ(dialogs.size(), shown_before + (manual ? 1 : 0));
      if (!manual) continue;
      EXPECT_EQ(dialogs.back().kind, headless::DialogRecord::Kind::Error);
      EXPECT_EQ(dialogs.back().title, "Update check failed");
      EXPECT_EQ(dialogs.back().text, c.message);
    }
  }
}

TEST_F(UpdateFlow, StartupFailureIsOnlyLogged) {
  offer_default();
  manifest_status_ = 404;
  test_support::StderrCapture err;
  update_test::UpdateApp app(settings());
  update::spawn_startup_check(app.handle());
  // Nothing appears on screen that could be waited for, so the test watches the captured output
  // instead.
  EXPECT_TRUE(headless::wait_until(
      [&] { return err.text().find("update check failed: server returned HTTP status 404\n") != std::string::npos; }))
      << err.text();
  EXPECT_TRUE(headless::dialogs().empty());
}

// After "Yes" the user waits on the progress box: a start-up check's
// failure closes it and is shown, as a manual one's is.
TEST_F(UpdateFlow, FailureAfterYesIsShownForEitherCheck) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual" : "start-up");
    // Clears the previous round's dialogs and snippets, so that both rounds can count from zero.
    headless::reset();
    offer_default();
    archive_status_ = 500;
    headless::queue_answers({true});
    test_support::StderrCapture err;
    update_test::UpdateApp app(settings());
    if (manual) {
      update::spawn_manual_check(app.handle());
    } else {
      update::spawn_startup_check(app.handle());
    }
    // The question is the first dialog and the error the second.
    auto dialogs = headless::wait_for_dialog_count(2);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].kind, headless::DialogRecord::Kind::Error);
    EXPECT_EQ(dialogs[1].title, "Update check failed");
    EXPECT_EQ(dialogs[1].text, "server returned HTTP status 500");
    // Counting again before the check has ended could miss a second error dialog that comes late.
    EXPECT_TRUE(headless::wait_until([] { return !update::check_in_progress; }));
    EXPECT_EQ(headless::dialogs().size(), 2u) << "shown twice";
    auto evals = headless::evals("main");
    ASSERT_FALSE(evals.empty());
    EXPECT_EQ(evals.back(), update::progress_removal_snippet());
    // The worker writes its line after the check has ended.
    EXPECT_TRUE(err.wait_for("update check failed: server returned HTTP status 500\n")) << err.text();
  }
}

// A run killed mid-download leaves its private folder; the next check
// removes it, but never a folder another run holds, a link, or a folder
// whose name only starts like one of ours.
TEST_F(UpdateFlow, LeftoversOfKilledRunsGoAtTheNextCheck) {
  // Offers the running version, so the check ends without a folder of its own, and the clearing up
  // is shown to happen even when there is nothing to install.
  offer({{"nuvra-parlora", kNewExe}}, {file("nuvra-parlora", kNewExe)}, "0.19.0");
  // The prefix and six more characters, the shape of the updater's own folders. "held22" and
  // "l1nk33" have it too, so the lock and the link are what protect them, while "bench-a1b2c3" has
  // twelve characters and does not fit.
  const fs::path killed = temp_ / "nuvra-update-K1ll3d";
  const fs::path held = temp_ / "nuvra-update-held22";
  const fs::path longer = temp_ / "nuvra-update-bench-a1b2c3";
  const fs::path target = root_.path() / "not ours";
  for (const fs::path& dir : {killed, held, longer, target}) {
    fs::create_directories(dir);
    // The same mode as a real private folder, so the permissions do not tell the four apart.
    fs::permissions(dir, fs::perms(0700));
    test_support::write_bytes(dir / "nuvra-voice-update-0.20.0.zip", std::string(1000, 'z'));
  }
  fs::create_directory_symlink(target, temp_ / "nuvra-update-l1nk33");
  // Must stay in scope until the check is over; it plays the other run that still uses the folder.
  auto hold = platform::hold_folder(held);
  ASSERT_TRUE(hold) << hold.error().message;

  update_test::UpdateApp app(settings());
  ASSERT_TRUE(update::check(app.handle(), false));
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(held / "nuvra-voice-update-0.20.0.zip"));
  EXPECT_TRUE(fs::exists(longer / "nuvra-voice-update-0.20.0.zip"));
  EXPECT_TRUE(fs::exists(target / "nuvra-voice-update-0.20.0.zip")) << "followed a link";
  EXPECT_TRUE(fs::is_symlink(temp_ / "nuvra-update-l1nk33"));
}

TEST_F(UpdateFlow, StartupCheckWaitsItsDelay) {
  offer({{"nuvra-parlora", kNewExe}}, {file("nuvra-parlora", kNewExe)}, "0.19.0");
  auto s = settings();
  s.startup_delay = std::chrono::milliseconds(300);
  update_test::UpdateApp app(s);
  // Read before the check is spawned, so the measured time cannot come out shorter than the delay.
  // There is no upper bound, which a busy machine could exceed.
  auto started = std::chrono::steady_clock::now();
  update::spawn_startup_check(app.handle());
  ASSERT_TRUE(headless::wait_until([&] { return !server_.requests().empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

TEST_F(UpdateFlow, TrayItemStartsAManualCheckOnAWorker) {
  // "0.19" against the running "0.19.0": a missing part counts as zero, so this is not an update.
  offer({{"nuvra-parlora", kNewExe}}, {file("nuvra-parlora", kNewExe)}, "0.19");
  update_test::UpdateApp app(settings(), [](const platform::AppHandle& a) { return tray::create(a); });
  ASSERT_TRUE(headless::choose_tray_item("check_updates"));
  auto dialogs = headless::wait_for_dialog_count(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "No update available");
  EXPECT_NE(dialogs[0].thread, headless::main_thread_id());
}

TEST_F(UpdateFlow, SecondCheckWhileTheFirstAwaitsItsQuestion) {
  offer_default();
  // Keeps the question open, so the first check stays in progress on its worker while the others
  // are started.
  headless::hold_dialogs(true);
  update_test::UpdateApp app(settings());
  update::spawn_manual_check(app.handle());
  auto question = headless::wait_for_open_dialog();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->title, "Update available");
  ASSERT_TRUE(update::check_in_progress);

  // A start-up check ends silently; a manual one says why it does nothing.
  ASSERT_TRUE(update::check(app.handle(), false));
  // Still just the first check's question.
  EXPECT_EQ(headless::dialogs().size(), 1u);
  update::spawn_manual_check(app.handle());
  auto both = headless::wait_for_dialog_count(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].kind, headless::DialogRecord::Kind::Info);
  EXPECT_EQ(both[1].title, "Update");
  EXPECT_EQ(both[1].text, "An update check is already in progress.");
  // The two later checks ended before asking the server; the single request belongs to the first.
  EXPECT_EQ(server_.requests().size(), 1u);

  ASSERT_TRUE(headless::dismiss_dialog(false));  // the question: No
  ASSERT_TRUE(headless::dismiss_dialog());
  // The first worker has to finish before the fixture, whose server and folders it uses, is taken
  // down.
  EXPECT_TRUE(headless::wait_until([] { return !update::check_in_progress; }));
}

}  // namespace

namespace {

// A file name from the manifest with a line break stays on the one line.
TEST_F(UpdateFlow, ManifestTextInAFailureStaysOneDiagnosticLine) {
  offer_default();
  // The second line imitates a log entry of its own. The manifest is not signed again, yet the
  // expected message is about the digest, so the fields are checked before the signature.
  manifest_.files[0].name = "a\nupdate check failed: forged";
  manifest_.files[0].sha256 = "not hex";
  manifest_body_ = manifest_json();
  test_support::StderrCapture err;
  update_test::UpdateApp app(settings());
  update::spawn_manual_check(app.handle());
  auto dialogs = headless::wait_for_dialog_count(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text, "update file 'a\nupdate check failed: forged' has an invalid SHA-256");
  // The whole output is compared: the dialog above keeps the real line break, while here it has
  // become a backslash and an n, leaving a single line.
  EXPECT_EQ(err.text(), "update check failed: update file 'a\\nupdate check failed: forged' has an invalid SHA-256\n");
}

// The question shows manifest values, which come from the network.
TEST(ConfirmationText, LongNotesAndVersionAreCutForTheDialog) {
  update::Manifest manifest;
  // Far beyond what is shown: both values are cut to 999 characters and an ellipsis, 1000 in all.
  // The ellipsis is three bytes in UTF-8, so the limit counts characters, not bytes.
  manifest.version = std::string(5000, '9');
  manifest.notes = std::string(100000, 'n');
  const std::string ellipsis = "\u2026";
  const std::string question = update::confirmation_text("0.19.0", manifest);
  EXPECT_EQ(question, "A new version of Nuvra Parlora is available.\n\nCurrent: 0.19.0\nLatest: " + std::string(999, '9') +
                          ellipsis + "\n\n" + std::string(999, 'n') + ellipsis + "\n\nDownload and install the update now?");
}

}  // namespace
