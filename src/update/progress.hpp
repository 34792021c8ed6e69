#pragma once
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace update {

// The one-line page script that creates the progress box when it is missing
// and sets its text (as plain text) and bar width (capped at 100 %).
std::string progress_snippet(unsigned percent, std::string_view text);

// Shows or updates the progress box in the main window's page; does not
// wait for the page and never fails towards the caller.
void show_progress(const platform::AppHandle& app, unsigned percent, std::string_view text);

// The page script that removes the progress box, if there is one.
std::string progress_removal_snippet();

// Removes the progress box from the main window's page (an update that
// failed); does not wait for the page and never fails towards the caller.
void hide_progress(const platform::AppHandle& app);

}  // namespace update
