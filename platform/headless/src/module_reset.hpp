#pragma once
// What reset() clears, one function per part of the backend.
namespace platform::headless::detail {

void reset_dialogs();
void reset_system_records();
void reset_listener();
void reset_hooks();
void reset_desktop_shortcut();

}  // namespace platform::headless::detail
