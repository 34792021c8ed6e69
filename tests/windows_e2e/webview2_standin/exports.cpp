// The stand-in WebView2 runtime: environment, controller, web view,
// settings and the events the program subscribes to, as the WebView2
// documentation describes them, with no browser behind them. What the
// program asks of the runtime is reported to the test; what a page or the
// engine would do (a navigation, a posted message, a failed process) the
// test asks for (channel.hpp, commands.cpp).
//
// Here what the program looks up in the loader: the runtime's version, and
// a new environment, whose completion comes later on the main thread.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "commands.hpp"
#include "environment.hpp"

using namespace standin;

// No browser to look for: the runtime "is installed" when the test is there.
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (!version) return E_POINTER;
  *version = nullptr;
  std::string why;
  if (!Channel::open(why)) {
    std::fprintf(stderr, "stand-in WebView2 runtime: %s\n", why.c_str());
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  return hand_out(L"1.0.0.0 test stand-in", version);
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::string why;
  Channel* opened = Channel::open(why);
  if (!opened) {
    std::fprintf(stderr, "stand-in WebView2 runtime: %s\n", why.c_str());
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (!handler) return E_POINTER;
  static bool listening = false;
  if (!std::exchange(listening, true)) opened->on_command(run_command);
  auto browser = std::make_shared<Browser>();
  browser->id = static_cast<int>(browsers.size()) + 1;
  browsers.push_back(browser);
  report({{"what", "environment"}, {"environment", browser->id}, {"user_data", utf8(user_data_folder)},
          {"pid", GetCurrentProcessId()}});
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::borrow(handler);
  opened->post([done, browser] {
    auto* environment = new Environment(browser);
    done->Invoke(S_OK, environment);
    environment->Release();
  });
  return S_OK;
}
