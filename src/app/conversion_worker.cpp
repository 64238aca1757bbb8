#include "app/conversion_worker.h"

#include <exception>

#include "app/resources.h"
#include "batch/walk.h"

namespace corvane::app {

int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const convert::ConversionSettings& settings) {
    window.SetControlText(kIdOk, "停止");
    bool walked = false;
    try {
        batch::WalkCallbacks callbacks;
        callbacks.status = [&window](const std::string& text) { window.SetControlText(kIdcStatus, text); };
        walked = batch::WalkFolder(settings.sourceFolder, settings.targetFolder, settings, stopRequested, callbacks);
    } catch (const std::exception&) {
        // A failure that escapes the walk ends it like a source that cannot
        // be listed: the status line keeps its text.
        walked = false;
    }
    if (walked) window.SetControlText(kIdcStatus, batch::kDoneStatus);
    window.SetControlText(kIdOk, "开始");
    stopRequested = true;
    return 0;
}

} // namespace corvane::app
