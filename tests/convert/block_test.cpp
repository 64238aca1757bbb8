#include "convert/block.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"

namespace corvane::convert {
namespace {

TEST(BlockDecoding, WrongBlockSizesAreRefusedWithoutDecoding) {
    g729a::G729Decoder first, second;
    g7231::G7231Decoder holderA, holderB;
    // The fill value 7 lets the check after the loop notice a write by a refused call.
    std::vector<std::int16_t> output(kLargestBlockSamples, 7);
    // Holds the neighbours of both valid sizes and the valid sizes themselves, so that 200 bytes
    // also reach the mono routines and 100 the stereo ones.
    for (const std::size_t bytes : {99u, 101u, 199u, 200u, 100u, 201u, 0u}) {
        const auto input = testing::RandomBytes(bytes, 1);
        std::size_t n = 12345;
        if (bytes != 100) {
            EXPECT_FALSE(DecodeMonoG729Block(input, output, first, n)) << bytes;
            EXPECT_FALSE(DecodeMonoG7231Block(input, output, holderA, n)) << bytes;
        }
        if (bytes != 200) {
            EXPECT_FALSE(DecodeStereoG729Block(input, output, false, first, second, n)) << bytes;
            EXPECT_FALSE(DecodeStereoG7231Block(input, output, true, holderA, holderB, n)) << bytes;
        }
        EXPECT_EQ(n, 12345u);
    }
    EXPECT_EQ(output, std::vector<std::int16_t>(kLargestBlockSamples, 7)) << "output untouched";
}

// The count is in bytes, not samples. 100 bytes of G.729 are 10 frames of 80 samples: 800 samples,
// 1600 bytes. Two channels double that, and mixing them to mono (the true flag) halves it again.
// For G.723.1 the same 100 bytes are 5 frames of 240 samples: 2400 bytes.
TEST(BlockDecoding, ByteCountsPerRoutine) {
    g729a::G729Decoder first, second;
    g7231::G7231Decoder holderA, holderB;
    std::vector<std::int16_t> output(kLargestBlockSamples);
    const auto mono = testing::RandomBytes(100, 2);
    const auto stereo = testing::RandomBytes(200, 3);
    std::size_t n = 0;
    ASSERT_TRUE(DecodeMonoG729Block(mono, output, first, n));
    EXPECT_EQ(n, 1600u);
    ASSERT_TRUE(DecodeStereoG729Block(stereo, output, false, first, second, n));
    EXPECT_EQ(n, 3200u);
    ASSERT_TRUE(DecodeStereoG729Block(stereo, output, true, first, second, n));
    EXPECT_EQ(n, 1600u);
    ASSERT_TRUE(DecodeMonoG7231Block(mono, output, holderA, n));
    EXPECT_EQ(n, 2400u);
    ASSERT_TRUE(DecodeStereoG7231Block(stereo, output, false, holderA, holderB, n));
    EXPECT_EQ(n, 4800u);
    ASSERT_TRUE(DecodeStereoG7231Block(stereo, output, true, holderA, holderB, n));
    EXPECT_EQ(n, 2400u);
}

} // namespace
} // namespace corvane::convert
