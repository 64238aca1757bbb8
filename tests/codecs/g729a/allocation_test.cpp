// Decoding allocates nothing: this test program replaces the global
// allocation functions and counts the calls made while frames are decoded.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "codecs/g729a/decoder_pairs.h"
#include "codecs/g729a/g729_decoder.h"
#include "vector_io.h"

namespace corvane::g729a {
namespace {

TEST(G729Allocation, DecodingAFrameAllocatesNothing) {
    // Good frames with LSP warnings (through a hook), then erased frames.
    const std::vector<std::uint8_t> bits = test::ReadBytes(test::VectorPath("lspwarn.g729"));
    const std::size_t frames = bits.size() / kFrameBytes;
    ASSERT_GT(frames, 0u);
    G729Decoder decoder;
    int warnings = 0;
    decoder.SetDiagnosticHook([&](std::string_view) { ++warnings; });
    std::array<std::int16_t, kFrameSamples> pcm{};

    const long before = testing::AllocationCount();
    for (int bad = 0; bad <= 1; ++bad) {
        for (std::size_t f = 0; f < frames; ++f)
            decoder.DecodeFrame(std::span<const std::uint8_t, kFrameBytes>(bits.data() + f * kFrameBytes, kFrameBytes),
                                pcm, bad != 0);
        decoder.Reset();
    }
    EXPECT_EQ(testing::AllocationCount() - before, 0);
    EXPECT_GT(warnings, 0);
}

TEST(G729Allocation, DecodingRunsAllocatesNothing) {
    // Runs of ten frames on one decoder, on a pair and on a group of four
    // (the vector lanes), the hooks called on the way.
    const std::vector<std::uint8_t> bits = test::ReadBytes(test::VectorPath("lspwarn.g729"));
    constexpr std::size_t kRun = 10;
    const std::size_t frames = bits.size() / kFrameBytes / kRun * kRun;
    ASSERT_GT(frames, 0u);
    std::array<G729Decoder, 4> decoders;
    std::array<G729Decoder*, 4> pointers;
    int warnings = 0;
    for (std::size_t i = 0; i < decoders.size(); ++i) {
        decoders[i].SetDiagnosticHook([&](std::string_view) { ++warnings; });
        pointers[i] = &decoders[i];
    }
    std::array<std::array<std::int16_t, kRun * kFrameSamples>, 4> pcm{};

    const long before = testing::AllocationCount();
    for (std::size_t f = 0; f < frames; f += kRun) {
        const std::span<const std::uint8_t> run(bits.data() + f * kFrameBytes, kRun * kFrameBytes);
        decoders[0].DecodeFrames(run, pcm[0]);
        DecoderPairs::DecodeFramePairs(decoders[0], {run, pcm[0]}, decoders[1], {run, pcm[1]});
        const std::array<G729Decoder::FrameRun, 4> runs{
            G729Decoder::FrameRun{run, pcm[0]}, {run, pcm[1]}, {run, pcm[2]}, {run, pcm[3]}};
        G729Decoder::DecodeFrameGroup(pointers, runs);
    }
    EXPECT_EQ(testing::AllocationCount() - before, 0);
    EXPECT_GT(warnings, 0);
}

} // namespace
} // namespace corvane::g729a
