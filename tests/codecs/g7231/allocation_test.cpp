// Decoding allocates nothing: every global allocation is counted while frames
// of every type are decoded.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "codecs/g7231/g7231_decoder.h"

namespace corvane::g7231 {
namespace {

// Reads a recorded stream, appends two slots altered by hand, and compares the allocation count
// before and after decoding. One decoder takes the stream twice, as received and then with every
// frame flagged erased, with a reset after each pass. The stream then goes through again in runs
// of five frames, by that decoder and by a group of four. Buffers and decoders must all exist
// before the first count is taken.
TEST(G7231Decoder, DecodingAllocatesNothing) {
    std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/vectors/g7231/call_a_vad.g7231", std::ios::binary);
    std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Also a 6.3 kbit/s frame and an erased one.
    std::array<std::uint8_t, kSlotBytes> extra{};
    std::copy_n(stream.begin(), kSlotBytes, extra.begin());
    // The two lowest bits of a slot hold the frame type, and 0 is 6.3 kbit/s.
    extra[0] = static_cast<std::uint8_t>(extra[0] & ~3);
    stream.insert(stream.end(), extra.begin(), extra.end());
    // With the next line this sets bits 26 to 32, the first lag code, to 127, a forbidden value
    // that makes the frame erased.
    extra[3] = static_cast<std::uint8_t>(extra[3] | 0xfc);
    extra[4] = static_cast<std::uint8_t>(extra[4] | 0x01);
    stream.insert(stream.end(), extra.begin(), extra.end());
    ASSERT_GT(stream.size(), 100 * kSlotBytes);

    G7231Decoder decoder;
    std::array<std::int16_t, kFrameSamples> pcm{};
    // Also by runs of a block's five frames, alone and four side by side
    // (the vector lanes).
    constexpr std::size_t kRun = 5;
    std::array<G7231Decoder, 4> group;
    std::array<G7231Decoder*, 4> pointers{&group[0], &group[1], &group[2], &group[3]};
    std::array<std::array<std::int16_t, kRun * kFrameSamples>, 4> runPcm{};
    // The loops below use only the arrays and spans set up so far, so a difference comes from the
    // decoder calls.
    const long before = testing::AllocationCount();
    for (int erased = 0; erased <= 1; ++erased) {
        for (std::size_t at = 0; at + kSlotBytes <= stream.size(); at += kSlotBytes) {
            decoder.DecodeFrame(std::span<const std::uint8_t, kSlotBytes>(stream.data() + at, kSlotBytes), pcm,
                                erased != 0);
        }
        decoder.Reset();
    }
    for (std::size_t at = 0; at + kRun * kSlotBytes <= stream.size(); at += kRun * kSlotBytes) {
        const std::span<const std::uint8_t> run(stream.data() + at, kRun * kSlotBytes);
        decoder.DecodeFrames(run, runPcm[0]);
        // The four lanes read the same input but write to separate buffers.
        const std::array<G7231Decoder::FrameRun, 4> runs{
            G7231Decoder::FrameRun{run, runPcm[0]}, {run, runPcm[1]}, {run, runPcm[2]}, {run, runPcm[3]}};
        G7231Decoder::DecodeFrameGroup(pointers, runs);
    }
    EXPECT_EQ(testing::AllocationCount() - before, 0);
}

} // namespace
} // namespace corvane::g7231
