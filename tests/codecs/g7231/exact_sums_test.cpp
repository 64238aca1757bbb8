// The decoder's direct sums against the plain arithmetic they stand for, on
// the extreme values where a packed form could wrap or round differently:
// -32768 (whose square pairs fill a 32-bit lane), 32767, and random data.
#include <gtest/gtest.h>

#include <algorithm>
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

// The packed forms of the plain arithmetic on every block (the extremes
// included): saturating sums (Add), 16-bit shifts both ways, and dot
// products of the decoder's lengths (samples within the bound).
TEST(ExactSums, PackedHelpersAreThePlainArithmetic) {
    const auto blocks = Blocks();
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const auto& a = blocks[k];
        const auto& b = blocks[(k + 1) % blocks.size()];
        const int n = static_cast<int>(std::min(a.size(), b.size()));
        std::vector<std::int16_t> sum(static_cast<std::size_t>(n));
        exact::AddSaturated(a.data(), b.data(), sum.data(), n);
        for (std::size_t i = 0; i < sum.size(); ++i) EXPECT_EQ(sum[i], Add(a[i], b[i])) << i;
        for (const int shift : {-3, -1, 0, 2, 11}) {
            std::vector<std::int16_t> shifted = a;
            exact::Shift(shifted.data(), static_cast<int>(shifted.size()), shift);
            for (std::size_t i = 0; i < a.size(); ++i) {
                const auto expected = static_cast<std::int16_t>(shift >= 0 ? a[i] * (1 << shift) : a[i] >> -shift);
                EXPECT_EQ(shifted[i], expected) << "shift " << shift << ", sample " << i;
            }
        }
    }
    std::vector<std::int16_t> x(130), y(130);
    std::mt19937 random(17);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<std::int16_t>(static_cast<int>(random() % 4096) - 2048);
        y[i] = static_cast<std::int16_t>(i % 7 == 0 ? -2048 : static_cast<int>(random() % 4096) - 2048);
    }
    auto plain = [&](int n, int offset) {
        std::int64_t expected = 0;
        for (int i = 0; i < n; ++i) {
            expected += std::int64_t{x[static_cast<std::size_t>(i)]} * y[static_cast<std::size_t>(i + offset)];
        }
        return expected;
    };
    for (const int offset : {0, 1, 3, 9}) {
        EXPECT_EQ(exact::Dot<59>(x.data(), y.data() + offset), plain(59, offset));
        EXPECT_EQ(exact::Dot<60>(x.data(), y.data() + offset), plain(60, offset));
        EXPECT_EQ(exact::Dot<120>(x.data(), y.data() + offset), plain(120, offset));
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

// An FIR filter's outputs eight at a time (pmaddwd on pairs of taps) against
// each output's own sum, on every length up to a subframe's and the extreme
// samples, the taps within the bound of exact::Dot.
TEST(ExactSums, SlidingDotsAreEachOutputsSum) {
    std::mt19937 random(29);
    for (const auto& block : Blocks()) {
        std::array<std::int16_t, 10> taps;
        for (auto& t : taps) t = static_cast<std::int16_t>(static_cast<int>(random() % 6553) - 3276);
        const int n = std::max(0, static_cast<int>(block.size()) - 9);
        std::vector<std::int32_t> out(static_cast<std::size_t>(n));
        exact::SlidingDots<10>(taps.data(), block.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            std::int64_t expected = 0;
            for (std::size_t k = 0; k < taps.size(); ++k)
                expected += std::int64_t{taps[k]} * block[static_cast<std::size_t>(i) + k];
            EXPECT_EQ(out[static_cast<std::size_t>(i)], expected) << "length " << n << ", output " << i;
        }
    }
}

// The square root from the integer root of v / 8 against the fixed-point
// description's fourteen steps, on every value where the result changes
// (8 m^2 and the value before it), the extremes and random values.
TEST(ExactSums, SquareRootIsTheBitByBitRoot) {
    auto bitByBit = [](std::int32_t v) {
        std::int16_t result = 0;
        std::int16_t step = 0x4000;
        for (int i = 0; i < 14; ++i) {
            const std::int16_t trial = Add(result, step);
            if (v >= LMult(trial, trial)) result = trial;
            step = Shr(step, 1);
        }
        return result;
    };
    std::vector<std::int32_t> values{kMin32, -1, 0, 1, 7, 8, 9, kMax32 - 1, kMax32};
    for (std::int64_t m = 1; m <= 16384; ++m) {
        for (const std::int64_t v : {8 * m * m - 1, 8 * m * m, 8 * m * m + 7}) {
            if (v <= kMax32) values.push_back(static_cast<std::int32_t>(v));
        }
    }
    std::mt19937 random(31);
    for (int k = 0; k < 100000; ++k) values.push_back(static_cast<std::int32_t>(random()));
    for (const std::int32_t v : values) ASSERT_EQ(exact::SquareRoot(v), bitByBit(v)) << v;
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
