// Converts one call recording (RIFF/WAVE with G.729A or G.723.1 speech, one
// or two channels) into one standard WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/result.h"
#include "convert/settings.h"
#include "convert/wave_writer.h"

namespace corvane::convert {

enum class ConvertOutcome {
    Converted,
    NotARecording, // a sound WAV file of another format (e.g. already PCM): passed over
    Failed,
    UpToDate, // an update run found its output no older than it: not converted
};

// A recording that ends before the size its data chunk states (a copy
// still under way, a full disk at the recorder): what it holds is converted.
struct CutShort {
    std::uint64_t heldBytes = 0;   // audio bytes in the file
    std::uint64_t statedBytes = 0; // the data chunk's size
};

struct ConvertReport {
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string reason;  // why it was passed over or failed; notes on success
    // The kind of fault when it failed or was passed over (None otherwise).
    FailureReason failureReason = FailureReason::None;
    std::uint64_t inputBytes = 0;
    std::uint64_t outputBytes = 0; // audio bytes written (compressed formats: the whole file)
    std::uint32_t decoderWarnings = 0; // G.729A LSP warnings (odd but decodable frames)
    std::optional<CutShort> cutShort{}; // the recording ends before its data size
    bool headerNeverCompleted = false;  // the audio was taken to the end of the file
    // The outputs put in place (or found up to date), in channel order;
    // empty when there are none.
    std::vector<std::filesystem::path> outputs{};

    bool Converted() const { return outcome == ConvertOutcome::Converted; }
};

// The name of a recording's output. `channel` 0 names the one output of a
// recording written whole: the recording's own name for WAV, with the
// extension .flac, .opus or .mp3 in place of its own for the other formats
// (call.WAV -> call.flac). 1 and 2 name the outputs of the first and second
// channel of a two-channel recording that settings.splitChannels splits:
// "<stem>-1<ext>" and "<stem>-2<ext>" with that extension ("call.WAV":
// "call-1.WAV", "call-2.WAV"; as FLAC "call-1.flac", "call-2.flac"). The
// engine keys its collision rule on these names, the converter writes to
// them and the report shows them, so every output naming rule belongs here.
std::filesystem::path OutputFileName(const std::filesystem::path& fileName, const ConversionSettings& settings,
                                     unsigned channel = 0);

// The names of the outputs of a recording named `fileName` that has
// `channels` channels, in channel order: two when settings.splitChannels
// splits a two-channel recording, one otherwise.
std::vector<std::filesystem::path> OutputFileNames(const std::filesystem::path& fileName,
                                                   const ConversionSettings& settings, std::uint16_t channels);

// Every name an output of a recording named `fileName` may get, whatever
// its channel count: its own name and, with settings.splitChannels, both
// channel names.
std::vector<std::filesystem::path> PossibleOutputFileNames(const std::filesystem::path& fileName,
                                                           const ConversionSettings& settings);

// The channel count (1 or 2) of the G.729A or G.723.1 recording at
// `sourcePath` whose audio can be found: a recording that gets outputs when
// it converts. None when it cannot be read, is no such recording or is
// refused for its header.
std::optional<std::uint16_t> RecordingChannels(const std::filesystem::path& sourcePath);

// False only when the file at `sourcePath` can be read and is no G.729A or
// G.723.1 recording (or is gone).
bool MayBeRecording(const std::filesystem::path& sourcePath);

// The outputs (OutputFileNames, in `outputFolder`) of the recording at
// `sourcePath` when every one of them is what converting it with `settings`
// would write: the source is a recording this run converts, and each output
// is a regular file that is no recording (a recording there is never taken
// for an output), carries exactly the recording's modification time (as
// every output of a run that keeps times does) and, as WAV, has exactly the
// header and size the conversion gives (the encoding, channels and length
// follow from the recording's header). None otherwise: a recording whose
// copy was completed and given back its older time, an output left by
// another recording of the same name, or one made with another encoding is
// converted again.
std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const std::filesystem::path& sourcePath,
                                                                  const std::filesystem::path& outputFolder,
                                                                  const std::filesystem::path& fileName,
                                                                  const ConversionSettings& settings);

// An output path that must be left as it stands (it holds another
// recording's output, which a conversion of this one must not replace).
using LeaveOutputAlone = std::function<bool(const std::filesystem::path& outputPath)>;

// The outputs of a conversion written whole under their temporary names
// and not yet in place (ConvertRecording with `pending`). Whatever is not
// placed is removed when this is cleared or goes: nothing is left behind.
// May be moved to and placed on another thread than the one that wrote it.
class PendingOutputs {
public:
    bool Empty() const { return outputs_.empty(); }
    // The output to put in place at `path`, in channel order.
    void Add(SealedOutput output, std::filesystem::path path);
    // Puts every output in place, in channel order, unless a recording has
    // come to stand at its name: all of them or none. Each is given its
    // kept time and every one is synced to the device before the first
    // rename; of a pair, the file the first name held is kept until the
    // second is in place and given back when it cannot be, so that after a
    // failure both names hold what they held before. Completes `report`, the
    // Converted report of the conversion that wrote them: on a failure it
    // becomes Failed, with the reason and no outputs. Empty afterwards.
    void Place(ConvertReport& report);
    // Removes every output not placed.
    void Clear() { outputs_.clear(); }

private:
    struct Entry {
        SealedOutput output;
        std::filesystem::path path;
    };
    std::optional<Failure> PlaceAll();
    std::vector<Entry> outputs_;
};

// The outputs go to outputFolder / OutputFileNames(...), each written whole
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

// One recording of a group to convert, with what ConvertRecording takes.
struct RecordingToConvert {
    const std::filesystem::path& sourcePath;
    const std::filesystem::path& fileName;
    const std::filesystem::path& outputFolder;
    const ConversionSettings& settings;
    const LeaveOutputAlone& leaveAlone;
    PendingOutputs* pending = nullptr;
};

// Converts several recordings at once on the calling thread, their blocks
// in lockstep so that their G.729A channels decode side by side in the lanes
// of a vector (the most audio per core; a group of four one-channel
// recordings or two two-channel ones fills the lanes). Gives each recording
// exactly the report, outputs and pending outputs of ConvertRecording alone,
// in the order given; one that fails or ends early leaves the others going.
// The recordings must be distinct files with distinct outputs.
std::vector<ConvertReport> ConvertRecordingGroup(std::span<const RecordingToConvert> recordings);

} // namespace corvane::convert
