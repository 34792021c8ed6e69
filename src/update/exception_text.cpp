#include "update/exception_text.hpp"

#include <exception>
#include <new>

namespace update {

// The fallbacks are short enough to live inside the string object itself:
// making them allocates nothing.
std::string current_exception_text() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    try {
      return std::string("internal error: ") + e.what();
    } catch (...) {
      return "out of memory";
    }
  } catch (...) {
    return "internal error";
  }
}

}  // namespace update
