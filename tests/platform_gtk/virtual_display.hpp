#pragma once
// A private Xvfb server for the tests of this program: started once before
// the first test, on a display number the server picks itself, and stopped
// after the last one. DISPLAY points at it while the tests run, and the XDG
// folders point into a fresh private folder, removed at the end.
#include <filesystem>
#include <string>

namespace gtk_test {

// The display name (":N"), or empty when the server could not start (the
// environment then reports a failure).
const std::string& virtual_display();

// The private folder holding this run's XDG config, data, cache and runtime folders.
const std::filesystem::path& sandbox_folder();

}  // namespace gtk_test
