// The fixed-point operators against the ITU-T definitions: the corner cases and
// saturation boundaries as a table, and the closed forms used for the shifts,
// normalisations and divisions against their step-by-step definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "codecs/g7231/basic_operators.h"

namespace corvane::g7231 {
namespace {

using Op = BasicOperators;
constexpr std::int32_t kMax32 = Op::kMax32;
constexpr std::int32_t kMin32 = Op::kMin32;

struct OperatorCase {
    const char* name;
    std::function<std::int32_t(Op&)> run;
    std::int32_t expected;
    std::int16_t overflow; // flag after the call, starting from a clear flag
};

const OperatorCase kCases[] = {
    // 16-bit saturation
    {"Saturate(40000)", [](Op& o) { return o.Saturate(40000); }, 32767, 1},
    {"Saturate(-40000)", [](Op& o) { return o.Saturate(-40000); }, -32768, 1},
    {"Saturate(32767)", [](Op& o) { return o.Saturate(32767); }, 32767, 0},
    {"Saturate(-32768)", [](Op& o) { return o.Saturate(-32768); }, -32768, 0},
    {"Add(32767, 1)", [](Op& o) { return o.Add(32767, 1); }, 32767, 1},
    {"Add(32766, 1)", [](Op& o) { return o.Add(32766, 1); }, 32767, 0},
    {"Add(-32768, -1)", [](Op& o) { return o.Add(-32768, -1); }, -32768, 1},
    {"Sub(-32768, 1)", [](Op& o) { return o.Sub(-32768, 1); }, -32768, 1},
    {"Sub(0, -32768)", [](Op& o) { return o.Sub(0, -32768); }, 32767, 1},
    {"Sub(-1, -32768)", [](Op& o) { return o.Sub(-1, -32768); }, 32767, 0},
    {"Abs(-32768)", [](Op&) { return Op::Abs(-32768); }, 32767, 0},
    {"Abs(-5)", [](Op&) { return Op::Abs(-5); }, 5, 0},
    {"Negate(-32768)", [](Op&) { return Op::Negate(-32768); }, 32767, 0},
    {"Negate(32767)", [](Op&) { return Op::Negate(32767); }, -32767, 0},
    // 16-bit shifts
    {"Shl(1, 15)", [](Op& o) { return o.Shl(1, 15); }, 32767, 1},
    {"Shl(-1, 15)", [](Op& o) { return o.Shl(-1, 15); }, -32768, 0},
    {"Shl(0, 20)", [](Op& o) { return o.Shl(0, 20); }, 0, 0},
    {"Shl(1, 16)", [](Op& o) { return o.Shl(1, 16); }, 32767, 1},
    {"Shl(-1, 16)", [](Op& o) { return o.Shl(-1, 16); }, -32768, 1},
    {"Shl(16383, 1)", [](Op& o) { return o.Shl(16383, 1); }, 32766, 0},
    {"Shl(16384, 1)", [](Op& o) { return o.Shl(16384, 1); }, 32767, 1},
    {"Shl(-16384, 1)", [](Op& o) { return o.Shl(-16384, 1); }, -32768, 0},
    {"Shl(-16385, 1)", [](Op& o) { return o.Shl(-16385, 1); }, -32768, 1},
    {"Shl(-5, -1)", [](Op& o) { return o.Shl(-5, -1); }, -3, 0},
    {"Shl(7, -32768)", [](Op& o) { return o.Shl(7, -32768); }, 0, 0},
    {"Shr(-1, 1)", [](Op& o) { return o.Shr(-1, 1); }, -1, 0},
    {"Shr(-32768, 20)", [](Op& o) { return o.Shr(-32768, 20); }, -1, 0},
    {"Shr(32767, 15)", [](Op& o) { return o.Shr(32767, 15); }, 0, 0},
    {"Shr(-7, 1)", [](Op& o) { return o.Shr(-7, 1); }, -4, 0},
    {"Shr(5, -2)", [](Op& o) { return o.Shr(5, -2); }, 20, 0},
    {"Shr(20000, -1)", [](Op& o) { return o.Shr(20000, -1); }, 32767, 1},
    // 16-bit multiplies
    {"Mult(-32768, -32768)", [](Op& o) { return o.Mult(-32768, -32768); }, 32767, 1},
    {"Mult(-32768, 32767)", [](Op& o) { return o.Mult(-32768, 32767); }, -32767, 0},
    {"Mult(-1, 1)", [](Op& o) { return o.Mult(-1, 1); }, -1, 0},
    {"MultR(-32768, -32768)", [](Op& o) { return o.MultR(-32768, -32768); }, 32767, 1},
    {"MultR(16384, 1)", [](Op& o) { return o.MultR(16384, 1); }, 1, 0},
    {"MultR(-1, 16384)", [](Op& o) { return o.MultR(-1, 16384); }, 0, 0},
    {"MultR(-1, 16385)", [](Op& o) { return o.MultR(-1, 16385); }, -1, 0},
    // 32 <-> 16
    {"ExtractH(-1)", [](Op&) { return Op::ExtractH(-1); }, -1, 0},
    {"ExtractH(0x7fff0000)", [](Op&) { return Op::ExtractH(0x7fff0000); }, 32767, 0},
    {"ExtractL(0x12348765)", [](Op&) { return Op::ExtractL(0x12348765); }, -30875, 0},
    {"LDepositH(-1)", [](Op&) { return Op::LDepositH(-1); }, -65536, 0},
    {"LDepositL(-1)", [](Op&) { return Op::LDepositL(-1); }, -1, 0},
    {"Round(2147483647)", [](Op& o) { return o.Round(kMax32); }, 32767, 1},
    {"Round(0x7fff7fff)", [](Op& o) { return o.Round(0x7fff7fff); }, 32767, 0},
    {"Round(32768)", [](Op& o) { return o.Round(32768); }, 1, 0},
    {"Round(32767)", [](Op& o) { return o.Round(32767); }, 0, 0},
    {"Round(-32769)", [](Op& o) { return o.Round(-32769); }, -1, 0},
    {"Round(-2147483648)", [](Op& o) { return o.Round(kMin32); }, -32768, 0},
    // 32-bit multiply-accumulate
    {"LMult(-32768, -32768)", [](Op& o) { return o.LMult(-32768, -32768); }, kMax32, 1},
    {"LMult(-32768, 32767)", [](Op& o) { return o.LMult(-32768, 32767); }, -2147418112, 0},
    {"LMac(0, -32768, -32768)", [](Op& o) { return o.LMac(0, -32768, -32768); }, kMax32, 1},
    {"LMac(MAX, 1, 1)", [](Op& o) { return o.LMac(kMax32, 1, 1); }, kMax32, 1},
    {"LMac(MAX, -1, 1)", [](Op& o) { return o.LMac(kMax32, -1, 1); }, kMax32 - 2, 0},
    {"LMsu(MIN, 1, 1)", [](Op& o) { return o.LMsu(kMin32, 1, 1); }, kMin32, 1},
    {"LMsu(-1, -32768, -32768)", [](Op& o) { return o.LMsu(-1, -32768, -32768); }, kMin32, 1},
    {"LAdd(MAX, 1)", [](Op& o) { return o.LAdd(kMax32, 1); }, kMax32, 1},
    {"LAdd(MIN, -1)", [](Op& o) { return o.LAdd(kMin32, -1); }, kMin32, 1},
    {"LAdd(MAX, MIN)", [](Op& o) { return o.LAdd(kMax32, kMin32); }, -1, 0},
    {"LSub(MIN, 1)", [](Op& o) { return o.LSub(kMin32, 1); }, kMin32, 1},
    {"LSub(0, MIN)", [](Op& o) { return o.LSub(0, kMin32); }, kMax32, 1},
    {"LSub(-1, MIN)", [](Op& o) { return o.LSub(-1, kMin32); }, kMax32, 0},
    {"LNegate(MIN)", [](Op&) { return Op::LNegate(kMin32); }, kMax32, 0},
    {"LAbs(MIN)", [](Op&) { return Op::LAbs(kMin32); }, kMax32, 0},
    {"LAbs(-7)", [](Op&) { return Op::LAbs(-7); }, 7, 0},
    // 32-bit shifts
    {"LShl(1073741824, 1)", [](Op& o) { return o.LShl(1073741824, 1); }, kMax32, 1},
    {"LShl(1073741823, 1)", [](Op& o) { return o.LShl(1073741823, 1); }, 2147483646, 0},
    {"LShl(-1073741824, 1)", [](Op& o) { return o.LShl(-1073741824, 1); }, kMin32, 0},
    {"LShl(-1073741825, 1)", [](Op& o) { return o.LShl(-1073741825, 1); }, kMin32, 1},
    {"LShl(1, 31)", [](Op& o) { return o.LShl(1, 31); }, kMax32, 1},
    {"LShl(-1, 31)", [](Op& o) { return o.LShl(-1, 31); }, kMin32, 0},
    {"LShl(-1, 32)", [](Op& o) { return o.LShl(-1, 32); }, kMin32, 1},
    {"LShl(0, 40)", [](Op& o) { return o.LShl(0, 40); }, 0, 0},
    {"LShl(-9, -2)", [](Op& o) { return o.LShl(-9, -2); }, -3, 0},
    {"LShr(-1, 1)", [](Op& o) { return o.LShr(-1, 1); }, -1, 0},
    {"LShr(MIN, 31)", [](Op& o) { return o.LShr(kMin32, 31); }, -1, 0},
    {"LShr(MAX, 31)", [](Op& o) { return o.LShr(kMax32, 31); }, 0, 0},
    {"LShr(MAX, 30)", [](Op& o) { return o.LShr(kMax32, 30); }, 1, 0},
    {"LShr(-32, 3)", [](Op& o) { return o.LShr(-32, 3); }, -4, 0},
    {"LShr(5, -1)", [](Op& o) { return o.LShr(5, -1); }, 10, 0},
    {"LShr(0x40000000, -1)", [](Op& o) { return o.LShr(0x40000000, -1); }, kMax32, 1},
    // normalisation
    {"NormS(1)", [](Op&) { return Op::NormS(1); }, 14, 0},
    {"NormS(0)", [](Op&) { return Op::NormS(0); }, 0, 0},
    {"NormS(-1)", [](Op&) { return Op::NormS(-1); }, 15, 0},
    {"NormS(-32768)", [](Op&) { return Op::NormS(-32768); }, 0, 0},
    {"NormS(16384)", [](Op&) { return Op::NormS(16384); }, 0, 0},
    {"NormS(16383)", [](Op&) { return Op::NormS(16383); }, 1, 0},
    {"NormS(-16384)", [](Op&) { return Op::NormS(-16384); }, 1, 0},
    {"NormS(-16385)", [](Op&) { return Op::NormS(-16385); }, 0, 0},
    {"NormL(1)", [](Op&) { return Op::NormL(1); }, 30, 0},
    {"NormL(0)", [](Op&) { return Op::NormL(0); }, 0, 0},
    {"NormL(-1)", [](Op&) { return Op::NormL(-1); }, 31, 0},
    {"NormL(MIN)", [](Op&) { return Op::NormL(kMin32); }, 0, 0},
    {"NormL(0x3fffffff)", [](Op&) { return Op::NormL(0x3fffffff); }, 1, 0},
    // divisions
    {"DivS(16384, 32767)", [](Op&) { return Op::DivS(16384, 32767); }, 16384, 0},
    {"DivS(5, 5)", [](Op&) { return Op::DivS(5, 5); }, 32767, 0},
    {"DivS(0, 7)", [](Op&) { return Op::DivS(0, 7); }, 0, 0},
    {"DivS(1, 3)", [](Op&) { return Op::DivS(1, 3); }, 10922, 0},
    {"DivS(32766, 32767)", [](Op&) { return Op::DivS(32766, 32767); }, 32766, 0},
    {"DivL(196608, 3)", [](Op&) { return Op::DivL(196608, 3); }, 32767, 0},
    {"DivL(65536, 4)", [](Op&) { return Op::DivL(65536, 4); }, 8192, 0},
    {"DivL(0, 1)", [](Op&) { return Op::DivL(0, 1); }, 0, 0},
    {"DivL(2147418111, 32767)", [](Op&) { return Op::DivL(2147418111, 32767); }, 32767, 0},
    // 32 x 16 multiply
    {"LMls(65536, 16384)", [](Op& o) { return o.LMls(65536, 16384); }, 32768, 0},
    {"LMls(-1, 32767)", [](Op& o) { return o.LMls(-1, 32767); }, -1, 0},
    {"LMls(MAX, -32768)", [](Op& o) { return o.LMls(kMax32, -32768); }, -2147483647, 0},
    {"LMls(MIN, -32768)", [](Op& o) { return o.LMls(kMin32, -32768); }, kMax32, 1},
};

TEST(G7231BasicOperators, CornerCasesAndSaturationBoundaries) {
    for (const OperatorCase& c : kCases) {
        Op op;
        EXPECT_EQ(c.run(op), c.expected) << c.name;
        EXPECT_EQ(op.Overflow(), c.overflow) << c.name;
    }
}

TEST(G7231BasicOperators, OverflowFlagIsPerObjectAndClearedBySaturate) {
    Op a;
    Op b;
    a.LAdd(kMax32, 1);
    EXPECT_EQ(a.Overflow(), 1);
    EXPECT_EQ(b.Overflow(), 0);
    a.LAdd(1, 1); // 32-bit operators only ever raise the flag
    EXPECT_EQ(a.Overflow(), 1);
    a.Add(1, 1); // the 16-bit saturation reports its own call
    EXPECT_EQ(a.Overflow(), 0);
}

// Step-by-step definitions, written out as the ITU-T operators describe them.
std::int16_t RestoringDivS(std::int16_t a, std::int16_t b) {
    if (a == 0) return 0;
    if (a == b) return 32767;
    std::int32_t num = a;
    std::int16_t q = 0;
    for (int i = 0; i < 15; ++i) {
        q = static_cast<std::int16_t>(q << 1);
        num <<= 1;
        if (num >= b) {
            num -= b;
            ++q;
        }
    }
    return q;
}

std::int16_t RestoringDivL(std::int32_t n, std::int16_t d) {
    const std::int32_t den = std::int32_t{d} * 65536;
    if (n >= den) return 32767;
    std::int32_t num = n >> 1;
    const std::int32_t half = den >> 1;
    std::int16_t q = 0;
    for (int i = 0; i < 15; ++i) {
        q = static_cast<std::int16_t>(q << 1);
        num <<= 1;
        if (num >= half) {
            num -= half;
            ++q;
        }
    }
    return q;
}

std::pair<std::int32_t, bool> BitwiseLShl(std::int32_t v, int count) {
    for (; count > 0; --count) {
        if (v > 0x3fffffff) return {kMax32, true};
        if (v < -0x40000000) return {kMin32, true};
        v *= 2;
    }
    return {v, false};
}

int LoopNormL(std::int32_t v) {
    if (v == 0) return 0;
    if (v == -1) return 31;
    if (v < 0) v = ~v;
    int n = 0;
    for (; v < 0x40000000; ++n) v *= 2;
    return n;
}

TEST(G7231BasicOperators, ClosedFormsMatchStepByStepDefinitions) {
    std::mt19937 random(7231);
    std::uniform_int_distribution<std::int32_t> any32(kMin32, kMax32);
    std::uniform_int_distribution<int> bits(0, 31);
    for (int i = 0; i < 200000; ++i) {
        const auto b = static_cast<std::int16_t>(1 + random() % 32767);
        const auto a = static_cast<std::int16_t>(random() % (b + 1));
        ASSERT_EQ(Op::DivS(a, b), RestoringDivS(a, b)) << a << " / " << b;

        const auto d = static_cast<std::int16_t>(1 + random() % 32767);
        const std::int32_t n = static_cast<std::int32_t>(random() & 0x7fffffff) >> bits(random);
        ASSERT_EQ(Op::DivL(n, d), RestoringDivL(n, d)) << n << " / " << d;

        const std::int32_t v = any32(random) >> bits(random);
        const auto count = static_cast<std::int16_t>(1 + random() % 34);
        Op op;
        const auto [expected, overflow] = BitwiseLShl(v, count);
        ASSERT_EQ(op.LShl(v, count), expected) << v << " << " << count;
        ASSERT_EQ(op.Overflow() != 0, overflow) << v << " << " << count;
        ASSERT_EQ(Op::NormL(v), LoopNormL(v)) << v;
        const auto v16 = static_cast<std::int16_t>(v >> 16);
        ASSERT_EQ(Op::NormS(v16), LoopNormL(std::int32_t{v16} * 65536)) << v16;
    }
}

} // namespace
} // namespace corvane::g7231
