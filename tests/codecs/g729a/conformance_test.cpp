// Decodes every G.729A conformance vector from a fresh decoder: the output
// must be the floating-point reference decoder's, sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "codecs/g729a/decoder_state.h"
#include "codecs/g729a/g729_decoder.h"
#include "vector_io.h"

namespace corvane::g729a {
namespace {

using test::ReadBytes;
using test::ReadPcm;
using test::VectorPath;

struct VectorCase {
    const char* name;
    bool hasBadFrameFlags;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// VectorCase; without it a failing case would be printed as raw bytes.
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

// The vector name becomes the suffix of the test name, so names must be unique and hold only
// letters, digits and underscores, as in call_a.
std::string CaseName(const testing::TestParamInfo<VectorCase>& info) { return info.param.name; }

class G729ConformanceTest : public testing::TestWithParam<VectorCase> {};

TEST_P(G729ConformanceTest, MatchesReferenceOutput) {
    const VectorCase& c = GetParam();
    const std::vector<std::uint8_t> bits = ReadBytes(VectorPath(std::string(c.name) + ".g729"));
    const std::vector<std::int16_t> expected = ReadPcm(VectorPath(std::string(c.name) + ".pcm"));
    std::vector<std::uint8_t> badFrames;
    if (c.hasBadFrameFlags) badFrames = ReadBytes(VectorPath(std::string(c.name) + ".bfi"));

    // The division rounds down, so bytes after the last whole frame are not decoded. The
    // assertions that follow stop an empty vector from passing with nothing compared, and keep the
    // later reads of `expected` and `badFrames` in range.
    const std::size_t frames = bits.size() / kFrameBytes;
    ASSERT_GT(frames, 0u);
    ASSERT_EQ(expected.size(), frames * kFrameSamples);
    if (c.hasBadFrameFlags) {
        ASSERT_EQ(badFrames.size(), frames);
    }

    // The decoder as callers see it (the processor's best instructions), its
    // state on the SSE2 baseline, and its state with the synthesis run apart
    // from the post-filter (G729PostFilter::ProcessFrame after the whole
    // frame) instead of inside its loops: all give the reference's samples
    // exactly.
    G729Decoder decoder;
    DecoderState baseline;
    baseline.SetSimdPath(codecs::SimdPath::kBaseline);
    DecoderState unstaged;
    unstaged.EnableStagedPostFilter(false);
    struct Output {
        const char* what;
        std::vector<std::int16_t> samples;
    };
    std::array<Output, 3> outputs{Output{"decoder", std::vector<std::int16_t>(frames * kFrameSamples)},
                                  Output{"baseline instructions", std::vector<std::int16_t>(frames * kFrameSamples)},
                                  Output{"unstaged post-filter", std::vector<std::int16_t>(frames * kFrameSamples)}};
    for (std::size_t f = 0; f < frames; ++f) {
        const std::span<const std::uint8_t, kFrameBytes> frame(bits.data() + f * kFrameBytes, kFrameBytes);
        // The flag is tested first because `badFrames` is empty for vectors without one; otherwise
        // it holds one byte per frame, nonzero for a lost frame.
        const bool bad = c.hasBadFrameFlags && badFrames[f] != 0;
        // The slice of output i that belongs to frame f. The buffers have their full length from
        // the start, so no slice is moved by a reallocation.
        auto pcm = [&](std::size_t i) {
            return std::span<std::int16_t, kFrameSamples>(outputs[i].samples.data() + f * kFrameSamples, kFrameSamples);
        };
        decoder.DecodeFrame(frame, pcm(0), bad);
        baseline.DecodeFrame(frame, pcm(1), bad);
        unstaged.DecodeFrame(frame, pcm(2), bad);
    }

    for (const Output& output : outputs) {
        // Both ranges have the same length by the assertion above, so the three-iterator form
        // cannot read past `expected`. With 80 samples to a frame, a first difference at sample
        // 165 is reported in frame 165 / 80 = 2, counted from 0.
        const auto mismatch = std::mismatch(output.samples.begin(), output.samples.end(), expected.begin());
        EXPECT_EQ(mismatch.first, output.samples.end())
            << output.what << ": first difference at sample " << (mismatch.first - output.samples.begin()) << " (frame "
            << (mismatch.first - output.samples.begin()) / static_cast<std::ptrdiff_t>(kFrameSamples)
            << "): " << (mismatch.first == output.samples.end() ? 0 : *mismatch.first) << " instead of "
            << (mismatch.first == output.samples.end() ? 0 : *mismatch.second);
    }
}

INSTANTIATE_TEST_SUITE_P(G729Vectors, G729ConformanceTest,
                         testing::Values(VectorCase{"algthm", false}, VectorCase{"call_a", false},
                                         VectorCase{"erasure", true}, VectorCase{"fixed", false},
                                         VectorCase{"lsp", false}, VectorCase{"lspwarn", false},
                                         VectorCase{"overflow", true}, VectorCase{"parity", false},
                                         VectorCase{"pitch", false}, VectorCase{"speech", false},
                                         VectorCase{"tame", false}, VectorCase{"test", false}),
                         CaseName);

} // namespace
} // namespace corvane::g729a
