#include "load_retry.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QWebEngineLoadingInfo>
#include <QWidget>

#include "../common/failed_load_page.hpp"
#include "../common/retry_delay.hpp"
#include "service_page.hpp"

namespace platform::qt {
namespace {

// Chromium's net error codes for loads that were stopped on purpose (a newer
// navigation, a refused one, a download): no failure to retry.
constexpr int kAborted = -3;
constexpr int kBlockedByClient = -20;
constexpr int kUnknownUrlScheme = -302;

bool is_deliberate(const QWebEngineLoadingInfo& info) {
  // An HTTP error status still shows the server's own page, as in any browser.
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) return true;
  const int code = info.errorCode();
  return code == kAborted || code == kBlockedByClient || code == kUnknownUrlScheme;
}

}  // namespace

LoadRetry::LoadRetry(QWidget* window, ServicePage* page) : QObject(page), window_(window), page_(page) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Still on the failed page: try it again. A failure reschedules.
    if (!failed_url_.empty()) page_->load(QUrl(QString::fromStdString(failed_url_)));
  });
  connect(page_, &QWebEnginePage::loadingChanged, this, &LoadRetry::loading_changed);
  // Before the page sees them, in a text field too.
  qApp->installEventFilter(this);
}

LoadRetry::~LoadRetry() { qApp->removeEventFilter(this); }

bool LoadRetry::eventFilter(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (!widget || widget->window() != window_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  const bool reload_key = (key->key() == Qt::Key_F5 && modifiers == Qt::NoModifier) ||
                          (key->key() == Qt::Key_R && modifiers == Qt::ControlModifier);
  if (!reload_key) return false;
  if (!key->isAutoRepeat()) reload();
  return true;
}

void LoadRetry::reload() {
  timer_.stop();
  if (!failed_url_.empty()) {
    page_->load(QUrl(QString::fromStdString(failed_url_)));
  } else {
    page_->triggerAction(QWebEnginePage::Reload);
  }
}

void LoadRetry::loading_changed(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      on_own_page_ = own_page_next_;
      own_page_next_ = false;
      break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      if (on_own_page_) break;
      // A page came: the next failure starts the back-off afresh.
      failed_url_.clear();
      delay_seconds_ = 0;
      timer_.stop();
      break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      if (on_own_page_ || is_deliberate(info)) break;
      failed(info.url().toString(QUrl::FullyEncoded).toStdString(), info.errorString().toStdString());
      break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      break;
  }
}

void LoadRetry::failed(const std::string& url, const std::string& reason) {
  if (url.empty()) return;
  failed_url_ = url;
  own_page_next_ = true;
  schedule();
  page_->show_own_page(failed_load_page_html(url, reason), url);
}

void LoadRetry::schedule() {
  delay_seconds_ = next_retry_delay_seconds(delay_seconds_);
  timer_.start(static_cast<int>(delay_seconds_) * 1000);
}

}  // namespace platform::qt
