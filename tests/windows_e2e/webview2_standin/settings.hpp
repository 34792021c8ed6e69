/*
 * Answers the program's reads and writes of the web view settings from a small map. A setter
 * stores its value and reports it; a getter returns the stored value, or the default listed with
 * the macro if nothing was stored. Nothing here acts on a setting.
 */
#pragma once
// The web view's settings, with the documented defaults; every change is
// reported.
#include <map>
#include <string>

#include "com_object.hpp"

namespace standin {

class Settings final : public Object<ICoreWebView2Settings> {
 public:
  Settings() : Object({&IID_ICoreWebView2Settings}) {}

// The name turned into text is both the map key and the reported name, so a getter and its setter
// cannot drift apart. After put_IsScriptEnabled(FALSE) the map holds "IsScriptEnabled" = FALSE and
// the getter returns that instead of TRUE.
#define NUVRA_STANDIN_SETTING(name, initial)                                                  \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                                \
    auto found = values_.find(#name);                                                         \
    *value = found == values_.end() ? (initial) : found->second;                              \
    return S_OK;                                                                              \
  }                                                                                           \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                                 \
    values_[#name] = value;                                                                   \
    report({{"what", "setting"}, {"name", #name}, {"value", value != FALSE}});               \
    return S_OK;                                                                              \
  }
  // The documented defaults.
  NUVRA_STANDIN_SETTING(IsScriptEnabled, TRUE)
  NUVRA_STANDIN_SETTING(IsWebMessageEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  NUVRA_STANDIN_SETTING(IsStatusBarEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreDevToolsEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
  NUVRA_STANDIN_SETTING(IsZoomControlEnabled, TRUE)
  NUVRA_STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
#undef NUVRA_STANDIN_SETTING

 private:
  // Holds only what was set; a missing key means the default.
  std::map<std::string, BOOL> values_;
};

}  // namespace standin
