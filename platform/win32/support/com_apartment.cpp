#include "com_apartment.hpp"

#include <objbase.h>

#include <utility>

#include "error_text.hpp"

namespace platform::win32 {

Result<ComApartment> ComApartment::enter() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE: already initialised on this thread; it still has to be balanced.
  if (FAILED(hr)) return failure("cannot initialise COM: " + hresult_text(hr));
  ComApartment apartment;
  apartment.joined_ = true;
  return apartment;
}

ComApartment::ComApartment(ComApartment&& other) noexcept : joined_(std::exchange(other.joined_, false)) {}

ComApartment::~ComApartment() {
  if (joined_) CoUninitialize();
}

}  // namespace platform::win32
