// The worker of one conversion run.
#pragma once

#include <atomic>
#include <vector>

#include "app/details.h"
#include "app/dialog_window.h"
#include "app/dialog_settings.h"

namespace corvane::app {

// Runs on the worker thread: sets the Start/Stop caption to "停止", walks the
// run's source folder once to count its candidates, then converts them one
// at a time in walk order on the same engine as the command line, naming
// each file with its number in the status line as it starts and moving the
// progress bar as each one ends. Ends with the run's end status (EndStatus),
// sets the caption back to "开始" and finally sets `stopRequested`. Every text
// goes through `window`, which waits until the UI thread has shown it. The
// rows of the files that failed or converted only in part go to `details`,
// which the UI thread reads once the worker has ended.
// Returns the thread's exit code, 0.
int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const DialogSettings& settings, std::vector<DetailRow>& details);

} // namespace corvane::app
