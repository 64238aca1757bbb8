// Every G.723.1 conformance stream, decoded from a fresh decoder, must give the
// ITU-T fixed-point reference decoder's output sample for sample: the decoder
// as callers see it (the processor's best instructions), its state forced
// onto the SSE2 baseline, and its state with the direct sums off (every
// chain of the reference-ordered routines as written).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/g7231/decoder_state.h"
#include "codecs/g7231/g7231_decoder.h"

namespace corvane::g7231 {
namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class G7231Conformance : public testing::TestWithParam<const char*> {};

TEST_P(G7231Conformance, MatchesReferenceDecoder) {
    const std::string base = std::string(CORVANE_TEST_DATA_DIR) + "/vectors/g7231/" + GetParam();
    const std::vector<std::uint8_t> stream = ReadFile(base + ".g7231");
    const std::vector<std::uint8_t> expectedBytes = ReadFile(base + ".pcm");
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.size() % kSlotBytes, 0u);
    const std::size_t frames = stream.size() / kSlotBytes;
    ASSERT_EQ(expectedBytes.size(), frames * kFrameSamples * 2);

    G7231Decoder decoder;
    DecoderState baseline;
    baseline.SetSimdPath(codecs::SimdPath::kBaseline);
    DecoderState chains;
    chains.EnableDirectSums(false);
    std::array<std::int16_t, kFrameSamples> output{};
    std::array<std::int16_t, kFrameSamples> baselineOutput{};
    std::array<std::int16_t, kFrameSamples> chainsOutput{};
    for (std::size_t f = 0; f < frames; ++f) {
        const std::span<const std::uint8_t, kSlotBytes> slot(stream.data() + f * kSlotBytes, kSlotBytes);
        decoder.DecodeFrame(slot, output, false);
        baseline.DecodeFrame(slot, baselineOutput, false);
        chains.DecodeFrame(slot, chainsOutput, false);
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
            const std::size_t at = (f * kFrameSamples + i) * 2;
            const auto expected = static_cast<std::int16_t>(expectedBytes[at] | (expectedBytes[at + 1] << 8));
            ASSERT_EQ(output[i], expected) << "frame " << f << " (type " << (stream[f * kSlotBytes] & 3)
                                           << "), sample " << i;
            ASSERT_EQ(baselineOutput[i], expected) << "baseline instructions: frame " << f << ", sample " << i;
            ASSERT_EQ(chainsOutput[i], expected) << "direct sums off: frame " << f << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, G7231Conformance,
                         testing::Values("call_a_vad", "random_active53", "speech63_vad", "tones_novad"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace corvane::g7231
