#pragma once
// Reference counting and QueryInterface for the stand-in's COM objects, the
// texts the WebView2 interfaces take and hand out (CoTaskMemAlloc'd, the
// caller frees them), and the answers every object gives alike.
#include <objbase.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <WebView2.h>

#include "channel.hpp"
#include "support/com_callback.hpp"
#include "support/wide_text.hpp"

namespace standin {

using platform::win32::ComPtr;

// Says that the program called a method the stand-in does not offer, so a
// test sees it instead of a program that quietly goes without.
inline HRESULT unsupported(const char* method) {
  report({{"what", "unsupported"}, {"method", method}});
  return E_NOTIMPL;
}

// After Close, or once its browser process is gone, a web view refuses
// every call with this, as documented.
inline const HRESULT kGone = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

template <class Interface>
class Object : public Interface {
 public:
  // `iids`: the interfaces besides IUnknown this object answers to, all of
  // them `Interface` or one it derives from.
  explicit Object(std::initializer_list<const IID*> iids) : iids_(iids) {}
  virtual ~Object() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    bool known = IsEqualIID(riid, IID_IUnknown);
    for (const IID* iid : iids_) known = known || IsEqualIID(riid, *iid);
    if (!known) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::vector<const IID*> iids_;
  std::atomic<ULONG> references_{1};
};

inline std::string utf8(LPCWSTR text) { return text ? platform::win32::to_utf8(text) : std::string(); }

inline HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// The handlers added to one event, by their tokens.
template <class Handler>
class HandlerList {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = ++last_token_;
    handlers_.push_back({token->value, ComPtr<Handler>::borrow(handler)});
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->first == token.value) {
        handlers_.erase(it);
        return S_OK;
      }
    }
    return S_OK;  // as documented: an unknown token is ignored
  }
  // Copied first: a handler may add or remove handlers.
  template <class... Args>
  void raise(Args... args) {
    auto copy = handlers_;
    for (auto& [token, handler] : copy) handler->Invoke(args...);
  }
  size_t size() const { return handlers_.size(); }

 private:
  std::vector<std::pair<INT64, ComPtr<Handler>>> handlers_;
  INT64 last_token_ = 0;
};

}  // namespace standin
