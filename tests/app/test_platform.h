// A dialog platform for tests: real Qt windows, a scripted folder picker, a
// chosen OS version, and a log of the texts set on the main dialog.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog_window.h"
#include "app/qt_dialog_window.h"
#include "app/resources.h"
#include "recording_platform.h"

namespace corvane::app::test {

using QtRecordingWindow = RecordingWindow<QtDialogWindow>;

class TestPlatform final : public RecordingPlatform {
public:
    std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override {
        QWidget* ownerWidget = owner != nullptr ? static_cast<QWidget*>(owner->Handle()) : nullptr;
        auto window = std::make_unique<QtDialogWindow>(dialog, ownerWidget);
        if (dialog.id != kMainDialogTemplateId) return window;
        auto recording = std::make_unique<QtRecordingWindow>(std::move(window), texts, onText, afterText);
        main = recording.get();
        return recording;
    }

    QtRecordingWindow* main = nullptr;
};

} // namespace corvane::app::test
