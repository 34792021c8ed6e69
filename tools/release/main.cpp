// nuvra-release: makes the publisher's Ed25519 key and signs update manifests.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "release_archive.hpp"
#include "release_key.hpp"
#include "release_manifest.hpp"
#include "update/required_files.hpp"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  nuvra-release keygen --private <file>\n"
    "      Makes a new Ed25519 key, writes it to <file> (mode 0600, never replacing a file)\n"
    "      and prints the public key for NUVRA_UPDATE_PUBLIC_KEY.\n"
    "  nuvra-release public-key --private <file>\n"
    "      Prints the public key of an existing private key.\n"
    "  nuvra-release pack --out <zip> --file <path>...\n"
    "      Writes a new release archive holding each file under its own name.\n"
    "  nuvra-release sign --private <file> --archive <zip> --version <v> --url <u>\n"
    "                     [--notes <text> | --notes-file <file>] --file <name>... \n"
    "                     [--target linux|windows] [--out <manifest>]\n"
    "      Prints (or writes) the signed manifest for the archive. Each --file names a\n"
    "      file the archive delivers; its size and SHA-256 are taken from the archive.\n";

// Thrown for a mistake on the command line; main catches it, prints the usage text and exits with
// 2. Failures while doing the work go through fail instead and exit with 1.
struct UsageError {
  std::string message;
};

// Options of one command: each takes a value; --file may repeat.
struct Options {
  std::map<std::string, std::string> single;
  std::vector<std::string> files;

  std::optional<std::string> get(const std::string& name) const {
    auto it = single.find(name);
    return it == single.end() ? std::nullopt : std::optional(it->second);
  }
  // Throws when the option is absent, so a command can use the result directly. An option given
  // with an empty value counts as present.
  std::string require(const std::string& name) const {
    auto value = get(name);
    if (!value) throw UsageError{"missing --" + name};
    return *value;
  }
};

// Reads the arguments after the command name, which is why it starts at index 2. The allowed list
// is per command: "--url" is accepted for sign but rejected for keygen.
Options parse(int argc, char** argv, std::initializer_list<std::string> allowed) {
  Options options;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (!arg.starts_with("--")) throw UsageError{"unexpected argument '" + arg + "'"};
    std::string name = arg.substr(2);
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      throw UsageError{"unknown option '" + arg + "' for " + argv[1]};
    }
    if (i + 1 >= argc) throw UsageError{"option '" + arg + "' needs a value"};
    // The next argument is taken as the value whatever it looks like, and the index moves past it.
    // With "--out --file a.txt", out becomes "--file" and "a.txt" is then rejected as unexpected.
    std::string value = argv[++i];
    if (name == "file") {
      options.files.push_back(value);
    } else if (!options.single.emplace(name, value).second) {
      throw UsageError{"option '" + arg + "' given twice"};
    }
  }
  return options;
}

// Returns the exit code as well as printing, so a command can end with "return fail(...)".
int fail(const std::string& message) {
  std::cerr << "nuvra-release: " << message << '\n';
  return 1;
}

// Only the public half goes to standard output, as Base64 on a line of its own, so it can be
// captured by a script; errors go to standard error.
int keygen(const Options& options) {
  auto key = release::generate_key(options.require("private"));
  if (!key) return fail(key.error().message);
  std::cout << release::public_key_base64(key->get()) << '\n';
  return 0;
}

int public_key(const Options& options) {
  auto key = release::load_key(options.require("private"));
  if (!key) return fail(key.error().message);
  std::cout << release::public_key_base64(key->get()) << '\n';
  return 0;
}

// The file list is checked before the output path, so a call lacking both reports the missing
// --file.
int pack(const Options& options) {
  if (options.files.empty()) throw UsageError{"at least one --file is needed"};
  std::vector<std::filesystem::path> files(options.files.begin(), options.files.end());
  if (auto packed = release::pack_archive(options.require("out"), files); !packed) {
    return fail(packed.error().message);
  }
  return 0;
}

// Gathers and checks the input first, then loads the key, builds the manifest and writes it out
// last.
int sign(const Options& options) {
  release::ReleaseInput input;
  input.archive = options.require("archive");
  input.version = options.require("version");
  input.url = options.require("url");
  input.files = options.files;
  if (input.files.empty()) throw UsageError{"at least one --file is needed"};

  auto notes = options.get("notes");
  auto notes_file = options.get("notes-file");
  if (notes && notes_file) throw UsageError{"give --notes or --notes-file, not both"};
  if (notes) input.notes = *notes;
  if (notes_file) {
    // Binary mode keeps the notes byte for byte, line endings included.
    std::ifstream in(*notes_file, std::ios::binary);
    if (!in) return fail("cannot read notes file '" + *notes_file + "'");
    input.notes.assign(std::istreambuf_iterator<char>(in), {});
  }

  // Without --target the manifest is for the platform this tool was built for, so signing a
  // Windows release on Linux needs "--target windows".
  std::string target = options.get("target").value_or(
#ifdef _WIN32
      "windows"
#else
      "linux"
#endif
  );
  // The target selects the list of required files handed to the manifest builder along with the
  // named ones.
  if (target == "linux") {
    input.required_files = update::kLinuxRequiredFiles;
  } else if (target == "windows") {
    input.required_files = update::kWindowsRequiredFiles;
  } else {
    throw UsageError{"--target must be linux or windows"};
  }

  auto key = release::load_key(options.require("private"));
  if (!key) return fail(key.error().message);
  auto manifest = release::build_signed_manifest(input, key->get());
  if (!manifest) return fail(manifest.error().message);

  // The output file is opened, and so truncated, only once the manifest exists; a failed key load
  // or build leaves an earlier manifest as it was.
  if (auto out = options.get("out")) {
    std::ofstream file(*out, std::ios::binary | std::ios::trunc);
    file << *manifest;
    // Flushing first pushes buffered bytes out, so a write error shows in the stream state tested
    // next.
    file.flush();
    if (!file) return fail("cannot write '" + *out + "'");
  } else {
    std::cout << *manifest;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The argument count is tested first because argv[1] can't be read without it. No arguments
  // prints the usage and exits with 2; asking for help prints the same text and exits with 0.
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
    std::cout << kUsage;
    return argc < 2 ? 2 : 0;
  }
  std::string command = argv[1];
  // Parsing happens inside the try block as well, so bad options and errors thrown by the commands
  // themselves end in the same handler.
  try {
    if (command == "keygen") return keygen(parse(argc, argv, {"private"}));
    if (command == "public-key") return public_key(parse(argc, argv, {"private"}));
    if (command == "pack") return pack(parse(argc, argv, {"out", "file"}));
    if (command == "sign") {
      return sign(parse(argc, argv,
                        {"private", "archive", "version", "url", "notes", "notes-file", "file", "target", "out"}));
    }
    throw UsageError{"unknown command '" + command + "'"};
  } catch (const UsageError& e) {
    std::cerr << "nuvra-release: " << e.message << "\n\n" << kUsage;
    return 2;
  }
}
