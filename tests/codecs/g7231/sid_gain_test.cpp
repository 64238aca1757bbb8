// The Annex A SID gain: the 64 decoded levels (three segments of steps 2, 4
// and 8), and the quantiser, whose binary search must land on the level
// nearest to the estimate within the estimate's segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "codecs/g7231/decoder_state.h"

namespace corvane::g7231 {
namespace {

// Level of index i before the final scaling by 32: indices 0-15 step 2 from
// 0, 16-31 step 4 from 32, 32-63 step 8 from 96.
std::int32_t Level(int i) {
    if (i < 16) return 2 * i;
    if (i < 32) return 32 + 4 * (i - 16);
    return 96 + 8 * (i - 32);
}

TEST(G7231SidGain, DecodedLevels) {
    DecoderState decoder;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(decoder.DecodeSidGain(static_cast<std::int16_t>(i)), Level(i) * 32) << "index " << i;
    }
}

// The index whose level, squared and doubled, is nearest to the estimate,
// among the levels of the estimate's segment (bounds 2048, 18432, 231233).
int NearestIndex(std::int32_t estimate) {
    if (estimate >= 231233) return 63;
    const int segment = estimate >= 18432 ? 2 : estimate >= 2048 ? 1 : 0;
    const int first = 16 * segment;
    const int last = segment == 2 ? 63 : first + 16;
    int best = first;
    std::int64_t bestDistance = -1;
    for (int i = first; i <= last; ++i) {
        const std::int64_t distance = std::llabs(2 * std::int64_t{Level(i)} * Level(i) - estimate);
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

TEST(G7231SidGain, QuantiserPicksTheNearestLevel) {
    DecoderState decoder;
    for (std::int32_t x = 0; x < 300000; x += 7) {
        ASSERT_EQ(decoder.QuantizeSidGain(x), NearestIndex(x)) << "estimate " << x;
    }
    for (const std::int32_t x : {2047, 2048, 18431, 18432, 231232, 231233, 2147483647}) {
        EXPECT_EQ(decoder.QuantizeSidGain(x), NearestIndex(x)) << "estimate " << x;
    }
}

} // namespace
} // namespace corvane::g7231
