#include "thread_priority.hpp"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform::freedesktop {
namespace {

// Low: audio servers take the levels above.
constexpr int kWantedPriority = 5;

constexpr const char* kRealtimeKitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRealtimeKitPath = "/org/freedesktop/RealtimeKit1";

std::string error_text(const GError* error) { return error ? error->message : "unknown error"; }

// SCHED_RESET_ON_FORK: a program started from this thread gets the normal
// policy back.
bool make_realtime_directly(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

std::int64_t property(GDBusConnection* bus, const char* name, std::string& failure) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kRealtimeKitName, kRealtimeKitPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kRealtimeKitName, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      &error);
  if (!reply) {
    failure = "RealtimeKit gives no " + std::string(name) + " (" + error_text(error) + ")";
    return -1;
  }
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::int64_t number = -1;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) number = g_variant_get_int32(value);
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) number = g_variant_get_int64(value);
  if (number < 0) failure = "RealtimeKit's " + std::string(name) + " is not a number";
  return number;
}

std::string make_realtime_through_realtimekit() {
  g_autoptr(GError) error = nullptr;
  // A connection of our own: the shared one may be in use by the main loop.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!address) return "no system bus (" + error_text(error) + ")";
  g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) return "no system bus (" + error_text(error) + ")";
  std::string failure;
  std::int64_t max_priority = property(bus, "MaxRealtimePriority", failure);
  std::int64_t max_rttime = failure.empty() ? property(bus, "RTTimeUSecMax", failure) : -1;
  if (failure.empty() && max_priority < 1) failure = "RealtimeKit allows no real-time priority";
  if (failure.empty()) {
    // RealtimeKit grants only to a process whose real-time use is bounded, so
    // that a runaway thread is stopped by the kernel.
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    auto bound = static_cast<rlim_t>(max_rttime);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound) limit.rlim_max = bound;
    limit.rlim_cur = std::min(limit.rlim_max, bound);
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) failure = "cannot bound the real-time use (RLIMIT_RTTIME)";
  }
  if (failure.empty()) {
    auto thread = static_cast<guint64>(syscall(SYS_gettid));
    auto priority = static_cast<guint32>(std::min<std::int64_t>(kWantedPriority, max_priority));
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, kRealtimeKitName, kRealtimeKitPath, kRealtimeKitName, "MakeThreadRealtime",
        g_variant_new("(tu)", thread, priority), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) failure = "RealtimeKit refused (" + error_text(error) + ")";
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  return failure;
}

}  // namespace

std::string raise_input_thread_priority() {
  rlimit allowed{};
  if (getrlimit(RLIMIT_RTPRIO, &allowed) == 0 && allowed.rlim_cur >= 1 &&
      make_realtime_directly(static_cast<int>(std::min<rlim_t>(kWantedPriority, allowed.rlim_cur))))
    return "";
  return make_realtime_through_realtimekit();
}

}  // namespace platform::freedesktop
