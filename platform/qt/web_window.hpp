#pragma once
// A top-level QWidget whose only child is a QWebEngineView showing the
// window's page.
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

#include "../common/engine.hpp"
#include "../common/script_tracker.hpp"
#include "../common/window_host.hpp"
#include "platform/window.hpp"

class QWebEngineProfile;
class QWebEngineView;

namespace platform::qt {

class ServicePage;
class ShellWidget;
class LoadRetry;
class UserActivation;

class WebWindow final : public NativeWindow, public std::enable_shared_from_this<WebWindow> {
 public:
  struct Context {
    QWebEngineProfile* profile = nullptr;
    std::weak_ptr<WindowHost> host;
    std::shared_ptr<ScriptTracker> scripts;
    std::optional<Image> fallback_icon;
    std::string identifier;  // the application's, for the window's class
  };

  // Main thread. The window starts hidden and loads its first page at once.
  static Result<std::shared_ptr<WebWindow>> create(WindowConfig config, Context context);

  std::string label() const override { return config_.label; }
  Result<> show() override;
  Result<> hide() override;
  Result<> unminimize() override;
  Result<> set_focus() override;
  Result<> eval(std::string script) override;
  Result<> navigate(std::string url) override;
  bool is_visible() const override { return visible_.load(); }

  const std::string& title() const { return config_.title; }
  bool alive() const { return !gone_.load(); }
  // Main thread: show, unminimize and activate, as a second launch asks.
  void bring_forward();
  // Main thread: closes the window for good.
  void destroy() override;

  // Main thread, from the widget.
  void close_requested(bool& prevented);
  void emit(WindowEvent::Kind kind);
  void set_visible(bool visible) { visible_.store(visible); }
  void widget_gone();

 private:
  WebWindow(WindowConfig config, Context context);
  Result<> build();
  Result<> post_operation(void (*operation)(WebWindow&));
  void add_document_scripts();
  void connect_page();
  void take_page_message(const std::string& text);
  void present();

  WindowConfig config_;
  Context context_;
  QPointer<ShellWidget> widget_;  // main thread; null once destroyed
  ServicePage* page_ = nullptr;   // owned by the widget
  QWebEngineView* view_ = nullptr;
  LoadRetry* load_retry_ = nullptr;
  UserActivation* activation_ = nullptr;  // owned by the widget
  std::atomic<bool> gone_{false};
  std::atomic<bool> visible_{false};
};

}  // namespace platform::qt
