// WAV files in the encodings libsndfile reads (A-law, µ-law, GSM 6.10, IMA
// and Microsoft ADPCM, G.721/G.723 ADPCM, 8- to 32-bit PCM and float), read
// as 16-bit PCM at their own rate, one or two channels. The source of a
// conversion of such a file (--all-encodings), and of its inventory.
//
// Where libsndfile was not found at build time, Open refuses every file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "convert/result.h"
#include "convert/settings.h"
#include "convert/input/recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

class PcmSource {
public:
    // Opens the WAV file at `path` once; a failure (with the reason) when
    // it cannot be opened, is no WAV file libsndfile decodes, or has other
    // than one or two channels.
    static Result<PcmSource> Open(const std::filesystem::path& path);
    // The same on a file already open, whose header reads as `header`; the
    // source then owns the file. A data chunk whose size the recorder never
    // filled in (RecordingHeader's rules) is read to the end of the file,
    // as libsndfile would read it had the size been written.
    static Result<PcmSource> Open(platform::InputFile file, const RecordingHeader& header);

    PcmSource(PcmSource&&) noexcept;
    PcmSource& operator=(PcmSource&&) noexcept;
    ~PcmSource();

    std::uint32_t Rate() const;
    std::uint16_t Channels() const;
    std::uint64_t Frames() const; // per channel, as the header gives them
    // "alaw", "ulaw", "gsm610", "ima-adpcm", "ms-adpcm", "g721", "g723-24",
    // "g723-40", "pcm-u8", "pcm16", "pcm24", "pcm32", "float32", "float64".
    std::string_view EncodingName() const;

    // Reads the next frames into `samples` (interleaved, whole frames):
    // the number of frames read, 0 at the end; a failure on a read error.
    Result<std::size_t> Read(std::span<std::int16_t> samples);

private:
    struct State;
    explicit PcmSource(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace corvane::convert
