// Corner cases of the decoder's blocks: bit unpacking, pitch lags, parity,
// pitch sharpening, output conversion and the post-filter's gain control.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "codecs/g729a/adaptive_codebook.h"
#include "codecs/g729a/bitstream.h"
#include "codecs/g729a/fixed_codebook.h"
#include "codecs/g729a/high_pass.h"
#include "codecs/g729a/pcm_output.h"
#include "codecs/g729a/pitch_post_filter.h"
#include "codecs/g729a/post_filter.h"
#include "frame_builder.h"

namespace corvane::g729a {

void PrintTo(const PitchLag& lag, std::ostream* os) { *os << lag.integer << " + (" << lag.fraction << ")/3"; }

namespace {

// One stream bit set: it must land in the right field at the right weight.
struct BitCase {
    int bit;
    const char* field;
    std::function<int(const FrameParameters&)> get;
    int expected;
};

TEST(G729Bitstream, EachParameterTakesItsBitsMostSignificantFirst) {
    using P = const FrameParameters&;
    const std::vector<BitCase> cases = {
        {0, "L0", [](P p) { return p.lspFirst; }, 0x80},
        {7, "L1 lsb", [](P p) { return p.lspFirst; }, 0x01},
        {8, "L2 msb", [](P p) { return p.lspSecond; }, 0x200},
        {17, "L3 lsb", [](P p) { return p.lspSecond; }, 0x001},
        {18, "P1 msb", [](P p) { return p.subframe[0].pitch; }, 0x80},
        {26, "P0", [](P p) { return p.parity; }, 1},
        {27, "C1 msb", [](P p) { return p.subframe[0].positions; }, 0x1000},
        {39, "C1 lsb", [](P p) { return p.subframe[0].positions; }, 1},
        {40, "S1 msb", [](P p) { return p.subframe[0].signs; }, 8},
        {44, "GA1 msb", [](P p) { return p.subframe[0].gains; }, 0x40},
        {50, "GB1 lsb", [](P p) { return p.subframe[0].gains; }, 1},
        {51, "P2 msb", [](P p) { return p.subframe[1].pitch; }, 0x10},
        {56, "C2 msb", [](P p) { return p.subframe[1].positions; }, 0x1000},
        {72, "S2 lsb", [](P p) { return p.subframe[1].signs; }, 1},
        {73, "GA2 msb", [](P p) { return p.subframe[1].gains; }, 0x40},
        {79, "GB2 lsb", [](P p) { return p.subframe[1].gains; }, 1},
    };
    for (const BitCase& c : cases) {
        test::Frame frame{};
        frame[c.bit / 8] = static_cast<std::uint8_t>(0x80 >> (c.bit % 8));
        const FrameParameters p = UnpackFrame(frame);
        EXPECT_EQ(c.get(p), c.expected) << "bit " << c.bit << " (" << c.field << ")";
        // No other field took the bit: packing the fields again gives the frame back.
        EXPECT_EQ(test::PackFrame(p), frame) << "bit " << c.bit;
    }
}

struct FirstLagCase {
    int index;
    PitchLag lag;
};

TEST(G729PitchLag, FirstSubframeThirdsThenIntegers) {
    const FirstLagCase cases[] = {
        {0, {19, 1}},    // 19 1/3, the shortest delay
        {1, {20, -1}},   {2, {20, 0}},    {3, {20, 1}},
        {196, {85, -1}}, // last fractional index
        {197, {85, 0}},  // first integer-only index
        {198, {86, 0}},  {255, {143, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeFirstPitchLag(c.index), c.lag) << "P1 = " << c.index;
}

struct SecondLagCase {
    int index;
    int firstLag;
    PitchLag lag;
};

TEST(G729PitchLag, SecondSubframeRelativeToFirst) {
    const SecondLagCase cases[] = {
        {0, 20, {19, 1}},    // window clamped at the bottom: tmin = 20
        {0, 25, {19, 1}},    {0, 26, {20, 1}},  {17, 50, {50, 0}},  {2, 50, {45, 0}},
        {31, 138, {143, -1}}, // tmin = 133, top of the window
        {31, 139, {144, -1}}, // window clamped at the top: tmin = 134, delay 143 2/3
        {31, 143, {144, -1}}, {30, 143, {143, 1}}, {29, 143, {143, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeSecondPitchLag(c.index, c.firstLag), c.lag) << "P2 = " << c.index << ", T1 = " << c.firstLag;
}

struct ParityCase {
    int pitchIndex;
    int parity;
    bool error;
};

TEST(G729PitchLag, ParityCoversTheSixMostSignificantBits) {
    const ParityCase cases[] = {
        {0, 0, true},     // an all-zero frame fails the check
        {0, 1, false},
        {3, 1, false},    // the two least significant bits do not count
        {3, 0, true},
        {4, 0, false},    // one counted bit
        {0x80, 0, false},
        {0xFC, 1, false}, // six counted bits
        {0xFC, 0, true},
        {0xFF, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PitchParityError(c.pitchIndex, c.parity), c.error)
            << "P1 = " << c.pitchIndex << ", P0 = " << c.parity;
}

struct SharpeningCase {
    int lag;
    double beta;
    std::vector<std::pair<std::size_t, double>> expected; // non-zero samples
};

TEST(G729FixedCodebook, SharpeningFeedsBackWithinTheSubframe) {
    const double b = 0.2; // the factor right after a reset
    const SharpeningCase cases[] = {
        {40, 0.7945, {{0, 1.0}}},                                     // lag of a whole subframe: unchanged
        {39, b, {{0, 1.0}, {39, b}}},                                 // one echo
        {10, b, {{0, 1.0}, {10, b}, {20, b * b}, {30, b * b * b}}},   // echoes of echoes
        {19, 0.7945, {{0, 1.0}, {19, 0.7945}, {38, 0.7945 * 0.7945}}}, // shortest lag, strongest factor
    };
    for (const auto& c : cases) {
        std::array<double, kSubframeSamples> code{};
        code[0] = 1.0;
        SharpenFixedCodebook(code, c.lag, c.beta);
        std::array<double, kSubframeSamples> expected{};
        for (const auto& [n, v] : c.expected) expected[n] = v;
        for (std::size_t n = 0; n < kSubframeSamples; ++n)
            EXPECT_DOUBLE_EQ(code[n], expected[n]) << "lag " << c.lag << ", sample " << n;
    }
}

TEST(G729FixedCodebook, PulsePositionsAndSigns) {
    std::array<double, kSubframeSamples> code{};
    // Pulse indices 7, 0, 3 and 5 with the fourth on the 5m + 4 track; signs + - + -.
    const int positions = 7 | (0 << 3) | (3 << 6) | (1 << 9) | (5 << 10);
    DecodeFixedCodebook(positions, 0b0101, code);
    std::array<double, kSubframeSamples> expected{};
    expected[35] = 1.0;
    expected[1] = -1.0;
    expected[17] = 1.0;
    expected[29] = -1.0;
    EXPECT_EQ(code, expected);
}

struct PcmCase {
    double value;
    std::int16_t expected;
};

TEST(G729Output, RoundsHalfAwayFromZeroAndSaturates) {
    const PcmCase cases[] = {
        {0.0, 0},         {0.4999, 0},         {-0.4999, 0},        {0.5, 1},          {-0.5, -1},
        {1.49, 1},        {-1.49, -1},         {32766.4, 32766},    {32766.5, 32767},  {32767.0, 32767},
        {40000.0, 32767}, {-32767.4, -32767},  {-32767.5, -32768},  {-32768.0, -32768}, {-1e9, -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(ToPcm16(c.value), c.expected) << c.value;

    // The block form, in its vector lanes and its tail, in every position of
    // a frame and of a six-sample block.
    for (const std::size_t size : {kFrameSamples, std::size_t{6}}) {
        for (std::size_t offset = 0; offset < size; ++offset) {
            std::vector<double> x(size);
            for (std::size_t i = 0; i < size; ++i) x[(offset + i) % size] = cases[i % std::size(cases)].value;
            std::vector<std::int16_t> pcm(size);
            ToPcm16(x, pcm);
            for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(pcm[i], ToPcm16(x[i])) << x[i] << " at " << i;
        }
    }
}

// Residual for the pitch post-filter: random samples repeating with period
// `period` (at most 143) all the way back, the past scaled by `pastScale`.
std::array<double, kPitchLagMax + kSubframeSamples> PeriodicResidual(int period, double pastScale) {
    std::array<double, kPitchLagMax> s{};
    std::uint32_t seed = 12345;
    for (double& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<double>(static_cast<int>(seed >> 16) % 2001 - 1000);
    }
    std::array<double, kPitchLagMax + kSubframeSamples> r{};
    for (int m = -kPitchLagMax; m < static_cast<int>(kSubframeSamples); ++m) {
        const double v = s[static_cast<std::size_t>(((m % period) + period) % period)];
        r[static_cast<std::size_t>(m + kPitchLagMax)] = m >= 0 ? v : pastScale * v;
    }
    return r;
}

struct PitchWindowCase {
    int lag;
    int period;
    bool found;
};

TEST(G729PitchPostFilter, SearchesThreeDelaysEitherSideAndNotBeyond143) {
    const PitchWindowCase cases[] = {
        {19, 15, false},   {19, 16, true},   {19, 22, true},   {19, 23, false}, // 16 .. 22
        {20, 16, false},   {20, 17, true},   {20, 23, true},   {20, 24, false}, // 17 .. 23
        {100, 96, false},  {100, 97, true},  {100, 103, true}, {100, 104, false},
        {140, 136, false}, {140, 137, true}, {140, 143, true}, // 137 .. 143 from 140 on
        {144, 136, false}, {144, 137, true}, {144, 143, true},
    };
    for (const auto& c : cases) {
        const auto r = PeriodicResidual(c.period, 0.5);
        std::array<double, kSubframeSamples> out{};
        PitchPostFilter(r, c.lag, out);
        const std::span<const double> current(r.data() + kPitchLagMax, kSubframeSamples);
        if (c.found) {
            EXPECT_NE(out[0], current[0]) << "lag " << c.lag << ", period " << c.period << ": not filtered";
        } else {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), current.begin()))
                << "lag " << c.lag << ", period " << c.period << ": filtered";
        }
    }
}

struct PitchGainCase {
    const char* name;
    double pastScale;
    double expectedScale; // out = expectedScale * current
};

TEST(G729PitchPostFilter, GainFromTheNormalisedCorrelation) {
    // Period 100, all of the delayed signal in the past: out[n] = (1 - g) s[n] + g c s[n].
    const PitchGainCase cases[] = {
        {"correlation above the delayed energy: weights 2/3 and 1/3", 0.5, 2.0 / 3.0 + 0.5 / 3.0},
        {"g = 0.5 R / (E + 0.5 R), about 0.2", 2.0, 0.8 + 0.2 * 2.0},
        {"no correlation: unchanged", 0.0, 1.0},
    };
    for (const auto& c : cases) {
        const auto r = PeriodicResidual(100, c.pastScale);
        std::array<double, kSubframeSamples> out{};
        PitchPostFilter(r, 100, out);
        for (std::size_t n = 0; n < kSubframeSamples; ++n) {
            const double s = r[kPitchLagMax + n];
            EXPECT_NEAR(out[n], c.expectedScale * s, 1e-3 * std::abs(s) + 1e-9) << c.name << ", n = " << n;
        }
    }
}

// Gain control when a subframe's post-filtered energy is zero. With A(z) = 1
// and silent history every stage but the gain control passes the speech
// unchanged, so the output is the speech scaled by the running gain
// g(n) = 0.9 g(n - 1) + 0.1, then high-passed.
struct GainStartCase {
    const char* name;
    bool silentFrameFirst;
    double startGain;
};

TEST(G729PostFilter, SilentSubframeZeroesTheGainControl) {
    const GainStartCase cases[] = {
        {"fresh filter", false, 1.0},
        {"after a silent frame", true, 0.0},
    };
    LpCoefficients flat{};
    flat[0] = 1.0;
    const std::array<LpCoefficients, kSubframes> lpc = {flat, flat};
    // Lags whose search window lies beyond the non-silent history.
    const std::array<int, kSubframes> lags = {143, 143};

    std::array<double, kFrameSamples> speech{};
    for (std::size_t n = 0; n < kFrameSamples; ++n) speech[n] = 1000.0 * std::sin(0.3 * static_cast<double>(n));

    for (const auto& c : cases) {
        G729PostFilter filter;
        if (c.silentFrameFirst) {
            std::array<double, kFrameSamples> silence{};
            filter.ProcessFrame(silence, lpc, lags);
            for (double s : silence) ASSERT_EQ(s, 0.0) << c.name;
        }
        std::array<double, kFrameSamples> out = speech;
        filter.ProcessFrame(out, lpc, lags);

        std::array<double, kFrameSamples> expected{};
        double gain = c.startGain;
        for (std::size_t n = 0; n < kFrameSamples; ++n) {
            gain = 0.9 * gain + (1.0 - 0.9) * 1.0; // input and output energies are equal
            expected[n] = speech[n] * gain;
        }
        HighPassFilter highPass;
        highPass.Reset();
        highPass.Process(expected);
        for (std::size_t n = 0; n < kFrameSamples; ++n)
            EXPECT_NEAR(out[n], expected[n], 1e-9) << c.name << ", n = " << n;
    }
}

} // namespace
} // namespace corvane::g729a
