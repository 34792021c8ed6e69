#pragma once
// A COM callback object around a C++ function, for WebView2's one-method
// handler interfaces (what WRL's Callback does for MSVC builds).
#include <objbase.h>

#include <atomic>
#include <functional>
#include <utility>

namespace platform::win32 {

template <class Interface, class... Args>
class ComCallback final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  // The caller owns one reference.
  static Interface* make(const IID& iid, Function function) { return new ComCallback(iid, std::move(function)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ComCallback(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
  const IID& iid_;
  Function function_;
  std::atomic<ULONG> references_{1};
};

// Releases a COM pointer when it goes out of scope.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* adopted) : p_(adopted) {}
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(ComPtr other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held first.
  T** put() {
    if (p_) p_->Release();
    p_ = nullptr;
    return &p_;
  }
  // Takes an added reference to a borrowed pointer.
  static ComPtr borrow(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }

 private:
  T* p_ = nullptr;
};

}  // namespace platform::win32
