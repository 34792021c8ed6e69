#pragma once
// What a browser user expects of a page that does not come: F5 and Ctrl+R
// load it again, and a page that failed to load (service unreachable,
// network down) is tried again by itself, after 1 s, then twice as long
// each time up to every 30 s (retry_delay.hpp), until it loads or the page
// goes elsewhere.
#include <QObject>
#include <QTimer>

#include <string>

class QWebEngineLoadingInfo;
class QWidget;

namespace platform::qt {

class ServicePage;

class LoadRetry final : public QObject {
 public:
  // Main thread. `window` gets the reload keys; both must outlive this.
  LoadRetry(QWidget* window, ServicePage* page);
  ~LoadRetry() override;

  // The failed page again, or else a reload of the current one.
  void reload();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  void loading_changed(const QWebEngineLoadingInfo& info);
  void failed(const std::string& url, const std::string& reason);
  void schedule();

  QWidget* window_;
  ServicePage* page_;
  QTimer timer_;
  std::string failed_url_;   // empty while the last load succeeded
  unsigned delay_seconds_ = 0;
  // The next load started is the failed-load page.
  bool own_page_next_ = false;
  bool on_own_page_ = false;
};

}  // namespace platform::qt
