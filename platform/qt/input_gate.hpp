#pragma once
// Once the program is on its way out, the pages get no more keys or mouse
// input: a key held down keeps sending repeats, which the engine serves
// before scripts, so the last scripts (a release of push-to-talk) would
// wait behind them until the time for the way out is up.
namespace platform::qt {

// Main thread. From now on until the process ends.
void close_input_to_windows();

}  // namespace platform::qt
