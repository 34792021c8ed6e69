#include "lib/command_line.hpp"

#include <nuvra/build_config.hpp>

namespace lib {
namespace {

constexpr std::string_view kUsage =
    "Usage: nuvra-parlora [-h | --help | -v | --version]\n"
    "\n"
    "Shows Nuvra Parlora in a window of its own, with push-to-talk, sign-in\n"
    "through the browser and a tray icon. A second start brings the running\n"
    "window forward.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/com.nuvra.parlora/settings.json\n"
    "(~/.config/com.nuvra.parlora/settings.json when XDG_CONFIG_HOME is unset).\n";

}  // namespace

std::optional<int> answer_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  for (std::string_view arg : args) {
    if (arg == "--version" || arg == "-v") {
      out << nuvra::build::kProductName << ' ' << nuvra::build::kVersion << '\n';
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    }
    if (arg.starts_with('-')) {
      err << "nuvra-parlora: unknown option '" << arg << "'\n" << kUsage;
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace lib
