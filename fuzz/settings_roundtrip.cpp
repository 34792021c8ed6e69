// The settings loader, normalizer and saver: loading any file gives a
// normalized value (normalizing it again changes nothing), and what is saved
// loads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.hpp"
#include "fuzz_temp_folder.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = fuzz::temp_folder() / "settings.json";
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fuzz::property_broken("cannot write the input file");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  const settings::Settings loaded = settings::Settings::load(path);
  settings::Settings renormalized = loaded;
  renormalized.normalize();
  fuzz::check(renormalized == loaded, "normalizing a normalized value changes it");

  fuzz::check(loaded.save(path).has_value(), "saving a loaded value fails");
  fuzz::check(settings::Settings::load(path) == loaded, "what was saved loads back differently");
  return 0;
}
