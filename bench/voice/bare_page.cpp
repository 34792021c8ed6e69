// The floor of the voice-room benchmark: a bare QtWebEngine window showing
// one page, nothing else. It gives the page's top document the microphone,
// as the program does, so both do the same work; it prints the wall-clock
// time (ms) of its start and of the page's load on standard output.
//
//   voice_bare_page URL
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>

namespace {

double wall_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double started = wall_ms();
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const QUrl url(QString::fromUtf8(argv[1]));
  QWebEngineView view;
  QWebEnginePage* page = view.page();
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, url](const QUrl& origin, QWebEnginePage::Feature feature) {
                     std::fprintf(stderr, "permission request %d from %s\n", static_cast<int>(feature),
                                  origin.toString().toUtf8().constData());
                     const bool microphone = feature == QWebEnginePage::MediaAudioCapture &&
                                             origin.adjusted(QUrl::RemovePath) == url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
                     page->setFeaturePermission(origin, feature,
                                                microphone ? QWebEnginePage::PermissionGrantedByUser
                                                           : QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [started](bool ok) {
    std::printf("start %.3f\nloaded %.3f %s\n", started, wall_ms(), ok ? "ok" : "failed");
    std::fflush(stdout);
  });
  view.resize(1280, 820);
  view.setWindowTitle("bare page");
  view.load(url);
  view.show();
  return app.exec();
}
