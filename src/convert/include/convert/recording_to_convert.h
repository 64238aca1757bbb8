// What a conversion of one recording is given: the recording, where its
// outputs go, the settings, the outputs to leave alone and where sealed
// outputs wait to be placed.
#pragma once

#include <filesystem>
#include <functional>

#include "convert/settings.h"

namespace corvane::convert {

class PendingOutputs; // convert/output/pending_outputs.h

// An output path that must be left as it stands (it holds another
// recording's output, which a conversion of this one must not replace).
using LeaveOutputAlone = std::function<bool(const std::filesystem::path& outputPath)>;

// One recording of a group to convert, with what ConvertRecording takes.
struct RecordingToConvert {
    const std::filesystem::path& sourcePath;
    const std::filesystem::path& fileName;
    const std::filesystem::path& outputFolder;
    const ConversionSettings& settings;
    const LeaveOutputAlone& leaveAlone;
    PendingOutputs* pending = nullptr;
    // The output folder held nothing but temporary files when the run came
    // to it (or was not there): what stands at an output path now has come
    // since, and is judged when the output takes its name, not before.
    bool outputFolderHeldNothing = false;
};

} // namespace corvane::convert
