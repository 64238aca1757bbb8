// The worker of one conversion run.
#pragma once

#include <atomic>

#include "app/dialog_window.h"
#include "convert/settings.h"

namespace corvane::app {

// Runs on the worker thread: sets the Start/Stop caption to "停止", walks the
// run's source folder, shows "转换完成" when the walk ended normally or on a
// stop, sets the caption back to "开始" and finally sets `stopRequested`.
// Every text goes through `window`, which waits until the UI thread has shown
// it. Returns the thread's exit code, 0.
int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const convert::ConversionSettings& settings);

} // namespace corvane::app
