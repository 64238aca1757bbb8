// Replays every committed fuzz input (the seed corpora in fuzz/corpus and
// the crashes kept in tests/reliability/crashes) through the fuzz targets'
// own checks, so that a fault once found stays fixed.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "targets.h"

namespace corvane::fuzz {
namespace {

namespace fs = std::filesystem;

using Target = std::string (*)(std::span<const std::uint8_t>, const fs::path&);

std::string WithoutFolder(std::string (*check)(std::span<const std::uint8_t>), std::span<const std::uint8_t> input) {
    return check(input);
}

TEST(FuzzCorpus, EveryKeptInputPassesItsTarget) {
    testing::TempFolder work;
    const std::map<std::string, Target> targets{
        {"convert_recording", [](std::span<const std::uint8_t> in, const fs::path& w) { return ConvertOneRecording(in, w); }},
        {"g729a_decoder", [](std::span<const std::uint8_t> in, const fs::path&) { return WithoutFolder(DecodeG729Frames, in); }},
        {"g7231_decoder", [](std::span<const std::uint8_t> in, const fs::path&) { return WithoutFolder(DecodeG7231Slots, in); }},
    };
    std::map<std::string, int> replayed;
    for (const fs::path& folder : {fs::path(CORVANE_FUZZ_CORPUS), fs::path(CORVANE_FUZZ_CRASHES)}) {
        for (const auto& [name, target] : targets) {
            if (!fs::is_directory(folder / name)) continue;
            for (const auto& entry : fs::directory_iterator(folder / name)) {
                const auto input = testing::ReadFile(entry.path());
                EXPECT_EQ(target(input, work.path()), "") << entry.path();
                ++replayed[name];
            }
        }
    }
    for (const auto& [name, target] : targets) EXPECT_GT(replayed[name], 0) << "no inputs for " << name;
}

} // namespace
} // namespace corvane::fuzz
