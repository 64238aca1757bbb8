// The settings of one conversion run.
#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane::convert {

// The index of the selected output radio button. Any other value converts
// exactly like Pcm16.
enum class OutputEncoding : std::int32_t { Pcm16 = 0, ALaw = 1, MuLaw = 2 };

struct ConversionSettings {
    std::filesystem::path sourceFolder; // as typed or picked; may be empty
    std::filesystem::path targetFolder;
    std::int32_t mirrorSubfolders = 0;  // 0 or 1
    std::int32_t monoOutput = 0;        // 0 or 1
    OutputEncoding encoding = OutputEncoding::Pcm16;
};

} // namespace corvane::convert
