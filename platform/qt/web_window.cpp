#include "web_window.hpp"

#include <QIcon>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "../common/invoke_bridge.hpp"
#include "../common/media_permission.hpp"
#include "keep_view_focus.hpp"
#include "load_retry.hpp"
#include "main_thread.hpp"
#include "media_permission_request.hpp"
#include "page_command_channel.hpp"
#include "renderer_restart.hpp"
#include "service_page.hpp"
#include "shell_widget.hpp"
#include "side_buttons.hpp"
#include "top_navigation_guard.hpp"
#include "user_activation.hpp"
#include "webrtc_check.hpp"

namespace platform::qt {
namespace {

QString qstring(const std::string& text) { return QString::fromStdString(text); }

// At the creation of every top-level document, before its own scripts, in
// the world the page's scripts run in; frames never get it.
QWebEngineScript document_script(const QString& name, const std::string& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(qstring(source));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

std::optional<QIcon> icon_of(const Image& image) {
  QPixmap pixmap;
  if (image.png.empty() || !pixmap.loadFromData(image.png.data(), static_cast<uint>(image.png.size()), "PNG")) {
    return std::nullopt;
  }
  return QIcon(pixmap);
}

}  // namespace

WebWindow::WebWindow(WindowConfig config, Context context)
    : config_(std::move(config)), context_(std::move(context)) {}

Result<std::shared_ptr<WebWindow>> WebWindow::create(WindowConfig config, Context context) {
  std::shared_ptr<WebWindow> window(new WebWindow(std::move(config), std::move(context)));
  if (auto built = window->build(); !built) return std::unexpected(built.error());
  return window;
}

Result<> WebWindow::build() {
  const std::string poster = PageCommandChannel::poster_expression();
  if (poster.empty()) return failure("cannot read Qt's web channel client: page commands would not work");

  widget_ = new ShellWidget(shared_from_this(), context_.identifier);
  widget_->setWindowTitle(qstring(config_.title));
  widget_->resize(static_cast<int>(config_.width), static_cast<int>(config_.height));
  if (config_.min_width > 0 || config_.min_height > 0) {
    widget_->setMinimumSize(static_cast<int>(config_.min_width), static_cast<int>(config_.min_height));
  }
  const std::optional<Image>& icon = config_.icon ? config_.icon : context_.fallback_icon;
  if (icon) {
    if (auto decoded = icon_of(*icon)) widget_->setWindowIcon(*decoded);
  }

  // The view first: children go in the order they came, and the view must
  // let go of its page before the page goes.
  view_ = new QWebEngineView(widget_);
  activation_ = new UserActivation(widget_);
  ServicePage::Navigation navigation;
  navigation.decide = config_.on_navigation;
  navigation.allows = config_.allows_navigation;
  navigation.activation = [activation = QPointer<UserActivation>(activation_)] {
    return activation ? activation->current() : 0;
  };
  navigation.service = config_.url;
  page_ = new ServicePage(context_.profile, std::move(navigation), widget_);
  // Keys go to the page whenever the window has the focus.
  widget_->setFocusProxy(view_);
  view_->setFocus();
  keep_view_focus(view_);
  auto* layout = new QVBoxLayout(widget_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  new PageCommandChannel(page_, [this](std::string text) { take_page_message(text); });
  // The bridge comes first so the application's script can already use it.
  page_->scripts().insert(document_script(QStringLiteral("nuvra-invoke-bridge"), invoke_bridge_script(poster)));
  if (!config_.initialization_script.empty()) {
    page_->scripts().insert(document_script(QStringLiteral("nuvra-initialization"), config_.initialization_script));
  }
  connect_page();
  view_->setPage(page_);
  deliver_side_buttons_as_dom_buttons(widget_, page_);
  load_retry_ = new LoadRetry(widget_, page_);
  new RendererRestart(page_, [this] {
    if (load_retry_) load_retry_->reload();
  });

  page_->load_as_written(config_.url);
  return {};
}

void WebWindow::connect_page() {
  QObject::connect(page_, &QWebEnginePage::newWindowRequested, page_, [this](QWebEngineNewWindowRequest& request) {
    // No window is ever opened: the request is left unanswered, which
    // refuses it; the application decides what else becomes of the address.
    // The engine tells whether a user action led to the request, not which
    // one: the latest, numbered as for navigations.
    if (!config_.on_new_window) return;
    const std::uint64_t action = request.isUserInitiated() ? activation_->latest() : 0;
    config_.on_new_window(NavigationRequest(request.requestedUrl().toString(QUrl::FullyEncoded).toStdString(), action));
  });
  answer_feature_requests(page_, std::make_shared<MediaPermissions>(config_.url, post_to_main_thread));
  QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool ok) {
    if (ok) report_missing_webrtc_once(page_);
  });
}

void WebWindow::take_page_message(const std::string& text) {
  // A web page of another origin than the service's has no page commands.
  // It is never meant to be the page; one that got there for a moment
  // (answered by a service worker of its origin) is dropped without an
  // answer. The window's own pages (data:) are ours.
  if (!page_) return;
  const QUrl shown = page_->url();
  const bool web_page = shown.scheme() == QLatin1String("http") || shown.scheme() == QLatin1String("https");
  if (web_page && !same_origin(shown, QUrl(qstring(config_.url)))) return;
  std::weak_ptr<WebWindow> weak = weak_from_this();
  auto invoke = page_call_from_message(text, config_.label, [weak](std::string script) {
    // The answer takes the same road as any other script, in order, from any thread.
    if (auto window = weak.lock()) (void)window->eval(std::move(script));
  });
  if (!invoke) return;
  auto host = context_.host.lock();
  if (!host) return;  // the responder rejects on its way out
  host->page_call(std::move(*invoke));
}

Result<> WebWindow::post_operation(void (*operation)(WebWindow&)) {
  if (gone_.load()) return failure("window '" + config_.label + "' is closed");
  post_to_main_thread([self = shared_from_this(), operation] {
    if (self->widget_) operation(*self);
  });
  return {};
}

Result<> WebWindow::show() {
  auto posted = post_operation([](WebWindow& w) { w.widget_->show(); });
  if (posted) visible_.store(true);
  return posted;
}

Result<> WebWindow::hide() {
  auto posted = post_operation([](WebWindow& w) { w.widget_->hide(); });
  if (posted) visible_.store(false);
  return posted;
}

Result<> WebWindow::unminimize() {
  return post_operation([](WebWindow& w) {
    w.widget_->setWindowState(w.widget_->windowState() & ~Qt::WindowMinimized);
  });
}

Result<> WebWindow::set_focus() {
  return post_operation([](WebWindow& w) { w.present(); });
}

Result<> WebWindow::eval(std::string script) {
  if (gone_.load()) return failure("window '" + config_.label + "' is closed");
  // Counted until the engine answers; a script that never runs stops
  // counting when its last copy goes.
  auto ticket = std::make_shared<ScriptTicket>(context_.scripts->start());
  post_to_main_thread([self = shared_from_this(), script = std::move(script), ticket] {
    if (!self->page_) return;
    // The script's own outcome is not reported to anyone.
    self->page_->runJavaScript(qstring(script), QWebEngineScript::MainWorld,
                               [ticket](const QVariant&) { ticket->finish(); });
  });
  return {};
}

Result<> WebWindow::navigate(std::string url) {
  if (gone_.load()) return failure("window '" + config_.label + "' is closed");
  post_to_main_thread([self = shared_from_this(), url = std::move(url)] {
    // Only the sign-in's consume address comes this way: it is never cached.
    if (self->page_) self->page_->load_uncached(url);
  });
  return {};
}

void WebWindow::present() {
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
}

void WebWindow::bring_forward() {
  if (!widget_) return;
  widget_->show();
  visible_.store(true);
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
  present();
}

void WebWindow::destroy() {
  if (widget_) delete widget_.data();
}

void WebWindow::close_requested(bool& prevented) {
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  if (auto host = context_.host.lock()) host->window_event(*this, event);
  prevented = event.close_prevented;
}

void WebWindow::emit(WindowEvent::Kind kind) {
  if (gone_.load()) return;
  WindowEvent event{kind};
  if (auto host = context_.host.lock()) host->window_event(*this, event);
}

void WebWindow::widget_gone() {
  if (gone_.exchange(true)) return;
  page_ = nullptr;
  view_ = nullptr;
  load_retry_ = nullptr;
  activation_ = nullptr;
  visible_.store(false);
  WindowEvent event{WindowEvent::Kind::Destroyed};
  if (auto host = context_.host.lock()) {
    host->window_event(*this, event);
    host->window_destroyed(config_.label);
  }
}

}  // namespace platform::qt
