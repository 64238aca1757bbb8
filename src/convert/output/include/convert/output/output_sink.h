// Where the samples of one output go: a file of the run's output format
// under its temporary name, handed over sealed once every sample is in it.
// The WAV sink writes 16-bit PCM or, as the settings ask, G.711 A-law or
// µ-law; the encoded sink writes FLAC, Opus or MP3 through libsndfile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "convert/recording_metadata.h"
#include "convert/result.h"
#include "convert/output/replace_check.h"
#include "convert/settings.h"
#include "convert/output/temporary_output.h"
#include "convert/wave_header.h"
#include "platform/file.h"

namespace corvane::convert {

class OutputSink {
public:
    virtual ~OutputSink() = default;

    // Starts the file that becomes `path` (making `folder` when it is
    // missing) for audio in `channels` channels at `rate` samples per
    // second; once sealed it gets `time` when set, and it replaces what
    // stands at `path` only when `check` lets it go. A failure when it
    // cannot be started (nothing is left then).
    virtual Status Open(const std::filesystem::path& folder, const std::filesystem::path& path,
                        std::uint16_t channels, std::uint32_t rate, std::optional<platform::FileTime> time,
                        const ReplaceCheck& check) = 0;
    // Appends interleaved samples (whole frames of every channel). The
    // samples may be used as room to encode them in place. After a failure
    // every later call gives the first failure again.
    virtual Status Write(std::span<std::int16_t> samples) = 0;
    // Completes the file and hands it over, not yet in place; the sink holds
    // no file afterwards. On a failure nothing is left behind.
    virtual Result<SealedOutput> Seal() = 0;
    // The bytes the report counts: the audio bytes written (WAV), or the
    // whole file once sealed (the compressed formats; none before).
    virtual std::uint64_t Bytes() const = 0;
    // The size of the file, header included, once sealed.
    virtual std::uint64_t FileBytes() const = 0;
    // Hands every byte written to the file from now on to `digest`.
    virtual void WatchWrites(platform::StreamDigest& digest) = 0;
    // The audio bytes the file will hold, known before the first write: a
    // WAV file's header then goes out with its final sizes, so that the
    // bytes are written once, in order (and a digest of them is that of the
    // file). The header is rewritten as ever when the audio comes out
    // otherwise.
    virtual void ExpectBytes(std::uint64_t) {}
    // The recording's texts, to be carried by the file, set after Open and
    // before the first write: a WAV file's LIST/INFO chunk after the audio,
    // the tags libsndfile writes for the other formats.
    virtual void SetMetadata(const RecordingMetadata&) {}
};

// A sink for the output format of `settings`.
std::unique_ptr<OutputSink> MakeOutputSink(const ConversionSettings& settings);

// Why a recording whose outputs would each hold `outputBytes` bytes of audio
// at `rate` samples per second is refused in the output format of
// `settings` before any output is opened: past the size a WAV header can
// describe, a compressed stream that would be empty, or a rate that Opus
// or MP3 cannot hold. None when it is not refused.
std::optional<Failure> OutputRefusal(const ConversionSettings& settings, std::uint64_t outputBytes,
                                     std::uint32_t rate = kOutputSampleRate);

} // namespace corvane::convert
