#include "convert/output/g711.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace corvane::convert {
namespace {

// G.711 A-law as ITU-T G.191 formulates it: 12-bit magnitude, the exponent
// counted by halving.
std::uint8_t ReferenceALaw(std::int16_t x) {
    int ix = x < 0 ? (~x) >> 4 : x >> 4;
    if (ix > 15) {
        int exponent = 1;
        while (ix > 16 + 15) {
            ix >>= 1;
            ++exponent;
        }
        ix -= 16;
        ix += exponent << 4;
    }
    if (x >= 0) ix |= 0x80;
    return static_cast<std::uint8_t>(ix ^ 0x55);
}

// G.711 µ-law as ITU-T G.191 formulates it: 14-bit magnitude plus bias 33,
// the segment counted from the top bits.
std::uint8_t ReferenceMuLaw(std::int16_t x) {
    int absno = x < 0 ? ((~x) >> 2) + 33 : (x >> 2) + 33;
    if (absno > 0x1FFF) absno = 0x1FFF;
    int segment = 1;
    for (int i = absno >> 6; i != 0; i >>= 1) ++segment;
    const int high = 8 - segment;
    const int low = 0xF - ((absno >> segment) & 0xF);
    int out = (high << 4) | low;
    if (x >= 0) out |= 0x80;
    return static_cast<std::uint8_t>(out);
}

TEST(G711, EveryInputMatchesTheG191Formulation) {
    for (int x = -32768; x <= 32767; ++x) {
        const auto sample = static_cast<std::int16_t>(x);
        ASSERT_EQ(ALawCode(sample), ReferenceALaw(sample)) << "A-law, sample " << x;
        ASSERT_EQ(MuLawCode(sample), ReferenceMuLaw(sample)) << "mu-law, sample " << x;
        // x and its one's complement differ only in the sign bit.
        const auto complement = static_cast<std::int16_t>(~x);
        ASSERT_EQ(ALawCode(sample) ^ ALawCode(complement), 0x80) << x;
        ASSERT_EQ(MuLawCode(sample) ^ MuLawCode(complement), 0x80) << x;
    }
}

TEST(G711, KnownCodes) {
    struct Case {
        std::int16_t sample;
        std::uint8_t alaw;
        std::uint8_t mulaw;
    };
    constexpr std::array<Case, 12> kCases{{{0, 0xD5, 0xFF},
                                           {1, 0xD5, 0xFF},
                                           {16, 0xD4, 0xFD},
                                           {255, 0xDA, 0xE7},
                                           {256, 0xC5, 0xE7},
                                           {4095, 0x9A, 0xAF},
                                           {4096, 0x85, 0xAF},
                                           {32767, 0xAA, 0x80},
                                           {-1, 0x55, 0x7F},
                                           {-8, 0x55, 0x7E},
                                           {-9, 0x55, 0x7E},
                                           {-32768, 0x2A, 0x00}}};
    for (const Case& c : kCases) {
        EXPECT_EQ(ALawCode(c.sample), c.alaw) << c.sample;
        EXPECT_EQ(MuLawCode(c.sample), c.mulaw) << c.sample;
    }
}

TEST(G711, BlocksEncodeInPlaceIntoTheFirstHalf) {
    for (const std::size_t samples : {std::size_t{1600}, std::size_t{2400}}) {
        std::vector<std::int16_t> pcm(samples);
        for (std::size_t i = 0; i < samples; ++i) pcm[i] = static_cast<std::int16_t>(i * 97 - 30000);
        const std::vector<std::int16_t> original = pcm;
        auto* bytes = reinterpret_cast<std::uint8_t*>(pcm.data());
        ASSERT_EQ(EncodeALaw(bytes, samples * 2, bytes), samples);
        for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(bytes[i], ALawCode(original[i])) << i;

        pcm = original;
        ASSERT_EQ(EncodeMuLaw(bytes, samples * 2, bytes), samples);
        for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(bytes[i], MuLawCode(original[i])) << i;
    }
}

} // namespace
} // namespace corvane::convert
