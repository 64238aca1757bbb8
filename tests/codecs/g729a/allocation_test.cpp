// Decoding allocates nothing: this test program replaces the global
// allocation functions and counts the calls made while frames are decoded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "allocation_counter.h"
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

} // namespace
} // namespace corvane::g729a
