// Runs one updater operation on real files, for bench/update/run.sh:
//   update_bench_tool sha256 <file>
//   update_bench_tool extract <archive> <staging> <name>=<size>...
//   update_bench_tool download <url> <file>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "update/download.hpp"
#include "update/manifest.hpp"
#include "update/sha256.hpp"
#include "update/zip_extract.hpp"

namespace {

// Returns 1 so that main can report and leave in one statement; the text goes to stderr, which
// keeps stdout for results.
int fail(const std::string& message) {
  std::cerr << "update_bench_tool: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "sha256") {
    auto digest = update::sha256_hex(args[1]);
    if (!digest) return fail(digest.error().message);
    std::cout << *digest << '\n';
    return 0;
  }
  // Needs at least one name=size entry after the staging folder; with none, control falls through
  // to the usage message and exit code 1.
  if (args.size() >= 4 && args[0] == "extract") {
    std::vector<update::ManifestFile> files;
    for (std::size_t i = 3; i < args.size(); ++i) {
      // Splits at the last '=', so a name may hold one itself: "a=b=12" gives the name "a=b" and
      // the size 12.
      auto eq = args[i].rfind('=');
      if (eq == std::string::npos) return fail("expected <name>=<size>, got " + args[i]);
      files.push_back({args[i].substr(0, eq), "", std::stoull(args[i].substr(eq + 1))});
    }
    auto done = update::extract_zip(args[1], args[2], files);
    return done ? 0 : fail(done.error().message);
  }
  if (args.size() == 3 && args[0] == "download") {
    std::uint64_t reports = 0;
    // The callback ignores the value it is handed and only counts calls; the count is printed only
    // after a successful download.
    auto done = update::download_archive(args[1], args[2], [&](unsigned) { ++reports; });
    if (!done) return fail(done.error().message);
    std::cout << reports << " progress reports\n";
    return 0;
  }
  return fail("usage: sha256 <file> | extract <archive> <staging> <name>=<size>... | download <url> <file>");
}
