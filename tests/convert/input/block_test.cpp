#include "convert/input/block_routines.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "fixtures.h"

namespace corvane::convert {
namespace {

TEST(BlockDecoding, WrongBlockSizesAreRefusedWithoutDecoding) {
    g729a::G729Decoder first, second;
    g7231::G7231Decoder holderA, holderB;
    std::vector<std::int16_t> output(kLargestBlockSamples, 7);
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

// The frames of a last, partial block: whole frames for one channel, whole
// frame pairs for two, at most a block; the byte count follows the frames.
TEST(BlockDecoding, PartialBlocksDecodeTheirWholeFrames) {
    g729a::G729Decoder first, second;
    g7231::G7231Decoder holderA, holderB;
    struct Case {
        std::size_t bytes;
        std::optional<std::size_t> mono729, stereo729, mono7231, stereo7231; // interleaved byte counts
    };
    const std::array<Case, 9> cases{{
        {0, {}, {}, {}, {}},
        {10, 160, {}, {}, {}},
        {20, 320, 320, 480, {}},
        {40, 640, 640, 960, 960},
        {90, 1440, {}, {}, {}},
        {95, {}, {}, {}, {}},
        {100, 1600, 1600, 2400, {}},
        {120, {}, 1920, {}, 2880},
        {210, {}, {}, {}, {}},
    }};
    for (const Case& c : cases) {
        const auto input = testing::RandomBytes(c.bytes, 4);
        std::vector<std::int16_t> output(kLargestBlockSamples, 7);
        auto run = [&](auto decode) -> std::optional<std::size_t> {
            std::size_t n = 12345;
            if (!decode(n)) {
                EXPECT_EQ(n, 12345u) << c.bytes;
                return std::nullopt;
            }
            return n;
        };
        EXPECT_EQ(run([&](std::size_t& n) { return DecodeMonoG729Frames(input, output, first, n); }), c.mono729) << c.bytes;
        EXPECT_EQ(run([&](std::size_t& n) { return DecodeStereoG729Frames(input, output, false, first, second, n); }),
                  c.stereo729) << c.bytes;
        EXPECT_EQ(run([&](std::size_t& n) { return DecodeMonoG7231Frames(input, output, holderA, n); }), c.mono7231)
            << c.bytes;
        EXPECT_EQ(run([&](std::size_t& n) { return DecodeStereoG7231Frames(input, output, false, holderA, holderB, n); }),
                  c.stereo7231) << c.bytes;
        if (c.stereo729) {
            std::size_t mixed = 0;
            ASSERT_TRUE(DecodeStereoG729Frames(input, output, true, first, second, mixed));
            EXPECT_EQ(mixed, *c.stereo729 / 2);
        }
    }
}

} // namespace
} // namespace corvane::convert
