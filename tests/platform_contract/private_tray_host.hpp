#pragma once
// For the Linux backends' contract tests: a session bus of this test
// program's own, with a stand-in StatusNotifierWatcher (a panel's tray) that
// a test starts and stops.
namespace contract {

// The first call starts the bus, and DBUS_SESSION_BUS_ADDRESS points at it
// from then on; each call starts a watcher where none runs and waits until
// it is on the bus. False, with the reason on standard error, when either
// does not start.
bool start_tray_host();

// Ends the watcher: its name leaves the bus.
void stop_tray_host();

}  // namespace contract
