// The LIST/INFO chunk a WAV output carries after its audio: the texts of
// its recording, so that the 44-byte header keeps its layout and the audio
// stays at offset 44, where readers and scripts expect it.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/recording_metadata.h"

namespace corvane::convert {

// The whole chunk ("LIST", its size, "INFO", then each carried text as a
// sub-chunk: its id, its size with the closing NUL, the text's bytes as
// the recording holds them, the NUL and a pad byte after an odd size), or
// nothing when the recording carries no text.
std::vector<std::uint8_t> InfoListChunk(const RecordingMetadata& metadata);

} // namespace corvane::convert
