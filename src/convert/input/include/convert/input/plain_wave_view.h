// A recording in another encoding as libsndfile is given it to read: a
// plain RIFF/WAVE file made of the recording's own format chunk and one data
// chunk holding its audio, the payloads of its data chunks one after another,
// as the chunk list gives them (RecordingHeader). So libsndfile reads what
// the converter's own reading finds, whatever the wrapping: chunks in any
// order, an odd chunk without its pad byte, RF64 and BW64, several data
// chunks, a size the recorder never filled in or that wrapped past 2^32.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/input/recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

class PlainWaveView {
public:
    // The file as it is, byte for byte (for a file whose chunk list gave no
    // format and data chunks: libsndfile is left to refuse it).
    explicit PlainWaveView(std::uint64_t fileSize);
    // The plain file of the recording of `header` in `file` (which is read
    // for the format chunk's bytes).
    PlainWaveView(platform::InputFile& file, const RecordingHeader& header);

    std::uint64_t Length() const;
    // The audio bytes in the data chunk.
    std::uint64_t AudioBytes() const { return audioBytes_; }
    // Reads the plain file from `position` into `out` out of `file`: the
    // bytes read (fewer only at its end).
    std::size_t Read(platform::InputFile& file, std::uint64_t position, std::span<std::uint8_t> out) const;

private:
    std::vector<std::uint8_t> header_; // up to the data chunk's audio
    std::uint64_t fileSize_ = 0;
    std::optional<DataChunks> audio_;  // none: the file as it is
    std::uint64_t audioBytes_ = 0;
};

} // namespace corvane::convert
