// The worker of one conversion run.
#pragma once

#include <atomic>

#include "app/dialog_window.h"
#include "convert/settings.h"

namespace corvane::app {

// Runs on the worker thread: sets the Start/Stop caption to "停止", walks the
// run's source folder and converts its candidates one at a time in walk
// order on the same engine as the command line, naming each file in the
// status line as it starts. Ends with the run's end status (EndStatus), sets
// the caption back to "开始" and finally sets `stopRequested`. Every text
// goes through `window`, which waits until the UI thread has shown it.
// Returns the thread's exit code, 0.
int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const convert::ConversionSettings& settings);

} // namespace corvane::app
