#include "tray_shown_report.hpp"

namespace platform::freedesktop {
namespace {

// How long a tray gets to show the icon after start-up: a panel that starts
// with the session, or XEmbed's embedding on a busy machine, takes a moment.
constexpr guint kGraceSeconds = 5;

}  // namespace

TrayShownReport::TrayShownReport(std::function<void(bool shown)> report) : report_(std::move(report)) {
  grace_source_ = g_timeout_add_seconds(kGraceSeconds, on_grace_over, this);
}

TrayShownReport::~TrayShownReport() {
  if (grace_source_) g_source_remove(grace_source_);
}

void TrayShownReport::set_item_shown(bool shown) {
  item_shown_ = shown;
  update();
}

void TrayShownReport::set_embedded(bool embedded) {
  embedded_ = embedded;
  update();
}

void TrayShownReport::update() {
  const bool shown = item_shown_ || embedded_;
  if (shown && !decided_) {
    decided_ = true;
    if (grace_source_) g_source_remove(grace_source_);
    grace_source_ = 0;
  }
  if (!decided_) return;
  if (reported_ && shown == last_shown_) return;
  reported_ = true;
  last_shown_ = shown;
  if (report_) report_(shown);
}

gboolean TrayShownReport::on_grace_over(gpointer data) {
  auto* self = static_cast<TrayShownReport*>(data);
  self->grace_source_ = 0;
  self->decided_ = true;
  self->update();
  return G_SOURCE_REMOVE;
}

}  // namespace platform::freedesktop
