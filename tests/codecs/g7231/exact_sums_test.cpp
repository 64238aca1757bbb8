// The decoder's direct sums against the plain arithmetic they stand for, on
// the extreme values where a packed form could wrap or round differently:
// -32768 (whose square pairs fill a 32-bit lane), 32767, and random data.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/g7231/basic_operators.h"
#include "codecs/g7231/exact_sums.h"

namespace corvane::g7231 {
namespace {

std::vector<std::vector<std::int16_t>> Blocks() {
    std::vector<std::vector<std::int16_t>> blocks{
        std::vector<std::int16_t>(120, -32768), std::vector<std::int16_t>(120, 32767), std::vector<std::int16_t>(61, 0)};
    std::mt19937 random(13);
    for (int k = 0; k < 20; ++k) {
        std::vector<std::int16_t> block(static_cast<std::size_t>(1 + random() % 130));
        for (auto& v : block) v = static_cast<std::int16_t>(random() % 4 == 0 ? -32768 : random());
        blocks.push_back(block);
    }
    return blocks;
}

TEST(ExactSums, PackedSumsOfSquaresAndLargestMagnitudeAreThePlainOnes) {
    for (const auto& block : Blocks()) {
        std::int64_t squares = 0;
        std::int32_t largest = 0;
        for (const std::int16_t v : block) {
            squares += std::int64_t{v} * v;
            largest = std::max(largest, exact::Magnitude(v));
        }
        const int n = static_cast<int>(block.size());
        EXPECT_EQ(exact::SumSquares(block.data(), n), squares) << "length " << n;
        EXPECT_EQ(exact::LargestMagnitude(block.data(), n), largest) << "length " << n;
    }
}

TEST(ExactSums, RoundShiftedIsTheSaturatingShiftAndRound) {
    const std::array<std::int64_t, 12> values{0, 8191, 8192, -8192, -8193, 536862719, 536862720,
                                              -536870912, -536879105, kMax32, kMin32, 3 * std::int64_t{kMax32}};
    for (const std::int64_t v : values) {
        EXPECT_EQ(exact::RoundShifted<14>(v), exact::RoundSaturated(v * 4)) << v;
        const auto acc = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kMin32, kMax32));
        EXPECT_EQ(exact::RoundShifted<14>(acc), Round(LShl(acc, 2))) << v;
    }
}

// A 10-tap recursion's older eight taps kept in registers: each step's sum
// is the one over the same samples in memory (taps within the bound of
// exact::Dot, samples over the whole range).
TEST(ExactSums, OlderTapsFollowTheRecursionsHistory) {
    std::mt19937 random(7);
    std::array<std::int16_t, 8> taps;
    for (auto& t : taps) t = static_cast<std::int16_t>(random() % 2 == 0 ? -4096 : static_cast<int>(random() % 8192) - 4096);
    std::vector<std::int16_t> history(8 + 100);
    for (auto& v : history) v = static_cast<std::int16_t>(random() % 3 == 0 ? -32768 : random());
    // history[k + 7 - j] is y[n-3-j] for step k; the memory order is newest first.
    std::array<std::int16_t, 8> memory;
    for (int j = 0; j < 8; ++j) memory[static_cast<std::size_t>(j)] = history[static_cast<std::size_t>(7 - j)];
    exact::OlderTaps older(taps.data(), memory.data());
    for (std::size_t k = 0; k + 8 < history.size(); ++k) {
        std::int64_t expected = 0;
        for (std::size_t j = 0; j < 8; ++j) expected += std::int64_t{taps[j]} * history[k + 7 - j];
        EXPECT_EQ(older.Dot(), expected) << "step " << k;
        older.Push(history[k + 8]);
    }
}

} // namespace
} // namespace corvane::g7231
