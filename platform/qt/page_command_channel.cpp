#include "page_command_channel.hpp"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace platform::qt {
namespace {

// The object's name on the channel.
constexpr const char* kChannelObject = "nuvraInvoke";

// Qt's own channel client, kept inside a closure: the page never gets a
// QWebChannel of ours to call. Calls made before the channel is up wait for it.
constexpr std::string_view kPosterTemplate = R"JS((function () {
  var Channel = (function () {
@CLIENT@
    ;return QWebChannel;
  })();
  var target = null, waiting = null;
  function connect() {
    if (waiting) return;
    var transport = typeof qt === 'object' && qt && qt.webChannelTransport;
    if (!transport) throw new Error('page commands are not available in this document');
    waiting = [];
    new Channel(transport, function (channel) {
      target = channel.objects.@OBJECT@;
      var queued = waiting;
      waiting = [];
      for (var i = 0; i < queued.length; i++) target.post(queued[i]);
    });
  }
  try { connect(); } catch (e) {}
  return function (text) {
    if (target) { target.post(text); return; }
    connect();
    waiting.push(text);
  };
})())JS";

std::string replaced(std::string text, std::string_view slot, std::string_view value) {
  text.replace(text.find(slot), slot.size(), value);
  return text;
}

}  // namespace

PageCommandChannel::PageCommandChannel(QWebEnginePage* page, std::function<void(std::string text)> on_message)
    : QObject(page), on_message_(std::move(on_message)) {
  auto* channel = new QWebChannel(this);
  channel->registerObject(QString::fromLatin1(kChannelObject), this);
  // The main world: the bridge there is what the page calls.
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
}

std::string PageCommandChannel::poster_expression() {
  QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!client.open(QIODevice::ReadOnly)) return {};
  const std::string source = client.readAll().toStdString();
  if (source.empty()) return {};
  return replaced(replaced(std::string(kPosterTemplate), "@CLIENT@", source), "@OBJECT@", kChannelObject);
}

void PageCommandChannel::post(const QString& text) {
  if (on_message_) on_message_(text.toStdString());
}

}  // namespace platform::qt
