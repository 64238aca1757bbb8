// What the conversion of one recording reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/recording_metadata.h"
#include "convert/result.h"
#include "platform/stream_digest.h"

namespace corvane::convert {

enum class ConvertOutcome {
    Converted,
    NotARecording, // a sound WAV file of another format (e.g. already PCM): passed over
    Failed,
    UpToDate, // an update run found its output no older than it: not converted
    Excluded,   // a rule of the run passes it over: not read
    NotSettled, // modified too shortly before the run began: not read, left for a later run
};

// A recording that ends before the size its data chunk states (a copy
// still under way, a full disk at the recorder): what it holds is converted.
struct CutShort {
    std::uint64_t heldBytes = 0;   // audio bytes in the file
    std::uint64_t statedBytes = 0; // the data chunk's size
};

// The levels of one channel of a recording, as decoded (before any mixing,
// splitting or resampling). Levels are in dBFS: 0 is a full-scale square
// wave, silence gives the lowest the report can tell (kSilentDbfs).
struct ChannelLevels {
    double peakDbfs = 0;
    double rmsDbfs = 0;
    std::uint64_t clippedSamples = 0; // at 32767 or -32768
    std::uint64_t samples = 0;
    double speechShare = 0;           // of its 10 ms frames, those above the speech threshold
};

// What the levels of a whole recording show.
struct RecordingLevels {
    std::vector<ChannelLevels> channels{};
    std::vector<unsigned> silentChannels{}; // 1-based: no speech over a call long enough to have some
    bool clipping = false;                  // a channel clipped in more than a small share of its samples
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
    // A dry run: the outputs of `outputs` that already exist and that the
    // run would replace.
    std::vector<std::filesystem::path> replaces{};
    // The format chunk's tag when the header was read (0 otherwise): what a
    // file passed over is.
    std::uint16_t formatTag = 0;

    // What was converted, once the header is read: the codec ("g729a",
    // "g7231" or the other encoding's name, as scan names it), the
    // recording's channels, the outputs' samples per second and the sample
    // frames each output holds (per channel).
    std::string codec{};
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;
    // The recording's LIST/INFO and bext texts, once its header is read
    // (whether or not the outputs carry them).
    RecordingMetadata metadata{};
    // The size of each output written, header included, in the order of
    // outputs (converted ones only).
    std::vector<std::uint64_t> outputFileBytes{};
    // With ConversionSettings::digests, once converted: the recording's
    // bytes as read (all of them, to its end then) and each output's bytes
    // as written, in the order of outputs.
    std::optional<platform::FileDigest> sourceDigest{};
    std::vector<platform::FileDigest> outputDigests{};
    // Once converted (or, for scan --levels, decoded): each channel's levels.
    std::optional<RecordingLevels> levels{};

    bool Converted() const { return outcome == ConvertOutcome::Converted; }
};

} // namespace corvane::convert
