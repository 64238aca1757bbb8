// The settings of one conversion run.
#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane::convert {

// What the output's audio is: 16-bit linear PCM (WAVE format tag 1), or
// G.711 A-law (tag 6) or µ-law (tag 7) at 8 bits per sample.
enum class OutputEncoding : std::uint8_t { Pcm16, ALaw, MuLaw };

struct ConversionSettings {
    std::filesystem::path sourceFolder; // as typed or picked; may be empty
    std::filesystem::path targetFolder;
    bool mirrorSubfolders = false; // recreate the source's sub-folders under the target
    bool monoOutput = false;       // mix two-channel recordings down to one channel
    OutputEncoding encoding = OutputEncoding::Pcm16;
    bool keepTime = true; // every output gets its recording's modification time
    bool update = false;  // convert only recordings whose output is missing or older
};

} // namespace corvane::convert
