// Converts one call recording (RIFF/WAVE with G.729A or G.723.1 speech, one
// or two channels) into its outputs, alone or in a group of recordings
// converted in lockstep: the face of the layer, over the steps of one
// conversion (conversion.h).
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "convert/output_naming.h"
#include "convert/output/pending_outputs.h"
#include "convert/recording_to_convert.h"
#include "convert/report.h"
#include "convert/result.h"
#include "convert/settings.h"
#include "convert/up_to_date.h"

namespace corvane::convert {

// The outputs go to OutputNaming(settings).Written(...), each written whole
// or not at all; of a split recording both are put in place or neither.
// Outputs for which `leaveAlone` is true are not written (the rest are).
// Converted when the data chunk was converted to its end and the outputs
// are in place; otherwise the recording was passed over, refused or
// abandoned, or an output could not be written, and the reason says which
// and why. Faults of files never escape as exceptions.
// With `pending`, a conversion that gets as far as its outputs' last bytes
// hands them over there, sealed, instead of putting them in place: the
// report says Converted and names the outputs, and only
// pending->Place(report) makes that true (or turns it into the failure).
// Otherwise `pending` is left empty.
ConvertReport ConvertRecording(const std::filesystem::path& sourcePath, const std::filesystem::path& fileName,
                               const std::filesystem::path& outputFolder, const ConversionSettings& settings,
                               const LeaveOutputAlone& leaveAlone = {}, PendingOutputs* pending = nullptr);

// Converts several recordings at once on the calling thread, their blocks
// in lockstep so that their G.729A channels decode side by side in the lanes
// of a vector (the most audio per core; a group of four one-channel
// recordings or two two-channel ones fills the lanes). Gives each recording
// exactly the report, outputs and pending outputs of ConvertRecording alone,
// in the order given; one that fails or ends early leaves the others going.
// The recordings must be distinct files with distinct outputs.
std::vector<ConvertReport> ConvertRecordingGroup(std::span<const RecordingToConvert> recordings);

} // namespace corvane::convert
