// The fixed-point operators against the ITU-T definitions: the corner cases and
// saturation boundaries as a table, and the closed forms used for the shifts,
// normalisations and divisions against their step-by-step definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "codecs/g7231/basic_operators.h"

namespace corvane::g7231 {
namespace {

// Checks the fixed-point operators in two ways. A table sets chosen calls beside the values they
// must give, and one test walks through it. A second test draws random operands and compares the
// operators with plain loops that reach the same result one bit or one doubling at a time. Those
// loops handle only the operands that the test feeds them, so widening its ranges means checking
// their preconditions first.
struct OperatorCase {
    const char* name;
    std::int32_t result;
    std::int32_t expected;
};

// Being constexpr, the table has the compiler evaluate each call, so a signed overflow inside an
// operator stops the build. The name repeats the call as text, since a failed comparison would
// otherwise show only the numbers.
constexpr OperatorCase kCases[] = {
    // 16-bit saturation
    {"Saturate(40000)", Saturate(40000), 32767},
    {"Saturate(-40000)", Saturate(-40000), -32768},
    {"Saturate(32767)", Saturate(32767), 32767},
    {"Saturate(-32768)", Saturate(-32768), -32768},
    {"Add(32767, 1)", Add(32767, 1), 32767},
    {"Add(32766, 1)", Add(32766, 1), 32767},
    {"Add(-32768, -1)", Add(-32768, -1), -32768},
    {"Sub(-32768, 1)", Sub(-32768, 1), -32768},
    {"Sub(0, -32768)", Sub(0, -32768), 32767},
    {"Sub(-1, -32768)", Sub(-1, -32768), 32767},
    {"Abs(-32768)", Abs(-32768), 32767},
    {"Abs(-5)", Abs(-5), 5},
    {"Negate(-32768)", Negate(-32768), 32767},
    {"Negate(32767)", Negate(32767), -32767},
    // 16-bit shifts
    {"Shl(1, 15)", Shl(1, 15), 32767},
    {"Shl(-1, 15)", Shl(-1, 15), -32768},
    {"Shl(0, 20)", Shl(0, 20), 0},
    {"Shl(1, 16)", Shl(1, 16), 32767},
    {"Shl(-1, 16)", Shl(-1, 16), -32768},
    {"Shl(16383, 1)", Shl(16383, 1), 32766},
    {"Shl(16384, 1)", Shl(16384, 1), 32767},
    {"Shl(-16384, 1)", Shl(-16384, 1), -32768},
    {"Shl(-16385, 1)", Shl(-16385, 1), -32768},
    {"Shl(-5, -1)", Shl(-5, -1), -3},
    {"Shl(7, -32768)", Shl(7, -32768), 0},
    {"Shr(-1, 1)", Shr(-1, 1), -1},
    {"Shr(-32768, 20)", Shr(-32768, 20), -1},
    {"Shr(32767, 15)", Shr(32767, 15), 0},
    {"Shr(-7, 1)", Shr(-7, 1), -4},
    {"Shr(5, -2)", Shr(5, -2), 20},
    {"Shr(20000, -1)", Shr(20000, -1), 32767},
    // 16-bit multiplies
    {"Mult(-32768, -32768)", Mult(-32768, -32768), 32767},
    {"Mult(-32768, 32767)", Mult(-32768, 32767), -32767},
    {"Mult(-1, 1)", Mult(-1, 1), -1},
    {"MultR(-32768, -32768)", MultR(-32768, -32768), 32767},
    {"MultR(16384, 1)", MultR(16384, 1), 1},
    {"MultR(-1, 16384)", MultR(-1, 16384), 0},
    {"MultR(-1, 16385)", MultR(-1, 16385), -1},
    // 32 <-> 16
    {"ExtractH(-1)", ExtractH(-1), -1},
    {"ExtractH(0x7fff0000)", ExtractH(0x7fff0000), 32767},
    {"ExtractL(0x12348765)", ExtractL(0x12348765), -30875},
    {"LDepositH(-1)", LDepositH(-1), -65536},
    {"LDepositL(-1)", LDepositL(-1), -1},
    {"Round(2147483647)", Round(kMax32), 32767},
    {"Round(0x7fff7fff)", Round(0x7fff7fff), 32767},
    {"Round(32768)", Round(32768), 1},
    {"Round(32767)", Round(32767), 0},
    {"Round(-32769)", Round(-32769), -1},
    {"Round(-2147483648)", Round(kMin32), -32768},
    // 32-bit multiply-accumulate
    {"LMult(-32768, -32768)", LMult(-32768, -32768), kMax32},
    {"LMult(-32768, 32767)", LMult(-32768, 32767), -2147418112},
    {"LMac(0, -32768, -32768)", LMac(0, -32768, -32768), kMax32},
    {"LMac(MAX, 1, 1)", LMac(kMax32, 1, 1), kMax32},
    {"LMac(MAX, -1, 1)", LMac(kMax32, -1, 1), kMax32 - 2},
    {"LMsu(MIN, 1, 1)", LMsu(kMin32, 1, 1), kMin32},
    {"LMsu(-1, -32768, -32768)", LMsu(-1, -32768, -32768), kMin32},
    {"LAdd(MAX, 1)", LAdd(kMax32, 1), kMax32},
    {"LAdd(MIN, -1)", LAdd(kMin32, -1), kMin32},
    {"LAdd(MAX, MIN)", LAdd(kMax32, kMin32), -1},
    {"LSub(MIN, 1)", LSub(kMin32, 1), kMin32},
    {"LSub(0, MIN)", LSub(0, kMin32), kMax32},
    {"LSub(-1, MIN)", LSub(-1, kMin32), kMax32},
    {"LNegate(MIN)", LNegate(kMin32), kMax32},
    {"LAbs(MIN)", LAbs(kMin32), kMax32},
    {"LAbs(-7)", LAbs(-7), 7},
    // 32-bit shifts
    {"LShl(1073741824, 1)", LShl(1073741824, 1), kMax32},
    {"LShl(1073741823, 1)", LShl(1073741823, 1), 2147483646},
    {"LShl(-1073741824, 1)", LShl(-1073741824, 1), kMin32},
    {"LShl(-1073741825, 1)", LShl(-1073741825, 1), kMin32},
    {"LShl(1, 31)", LShl(1, 31), kMax32},
    {"LShl(-1, 31)", LShl(-1, 31), kMin32},
    {"LShl(-1, 32)", LShl(-1, 32), kMin32},
    {"LShl(0, 40)", LShl(0, 40), 0},
    {"LShl(-9, -2)", LShl(-9, -2), -3},
    {"LShr(-1, 1)", LShr(-1, 1), -1},
    {"LShr(MIN, 31)", LShr(kMin32, 31), -1},
    {"LShr(MAX, 31)", LShr(kMax32, 31), 0},
    {"LShr(MAX, 30)", LShr(kMax32, 30), 1},
    {"LShr(-32, 3)", LShr(-32, 3), -4},
    {"LShr(5, -1)", LShr(5, -1), 10},
    {"LShr(0x40000000, -1)", LShr(0x40000000, -1), kMax32},
    // normalisation
    {"NormS(1)", NormS(1), 14},
    {"NormS(0)", NormS(0), 0},
    {"NormS(-1)", NormS(-1), 15},
    {"NormS(-32768)", NormS(-32768), 0},
    {"NormS(16384)", NormS(16384), 0},
    {"NormS(16383)", NormS(16383), 1},
    {"NormS(-16384)", NormS(-16384), 1},
    {"NormS(-16385)", NormS(-16385), 0},
    {"NormL(1)", NormL(1), 30},
    {"NormL(0)", NormL(0), 0},
    {"NormL(-1)", NormL(-1), 31},
    {"NormL(MIN)", NormL(kMin32), 0},
    {"NormL(0x3fffffff)", NormL(0x3fffffff), 1},
    // divisions
    {"DivS(16384, 32767)", DivS(16384, 32767), 16384},
    {"DivS(5, 5)", DivS(5, 5), 32767},
    {"DivS(0, 7)", DivS(0, 7), 0},
    {"DivS(1, 3)", DivS(1, 3), 10922},
    {"DivS(32766, 32767)", DivS(32766, 32767), 32766},
    {"DivL(196608, 3)", DivL(196608, 3), 32767},
    {"DivL(65536, 4)", DivL(65536, 4), 8192},
    {"DivL(0, 1)", DivL(0, 1), 0},
    {"DivL(2147418111, 32767)", DivL(2147418111, 32767), 32767},
    // 32 x 16 multiply
    {"LMls(65536, 16384)", LMls(65536, 16384), 32768},
    {"LMls(-1, 32767)", LMls(-1, 32767), -1},
    {"LMls(MAX, -32768)", LMls(kMax32, -32768), -2147483647},
    {"LMls(MIN, -32768)", LMls(kMin32, -32768), kMax32},
};

TEST(G7231BasicOperators, CornerCasesAndSaturationBoundaries) {
    for (const OperatorCase& c : kCases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// The operators are constant expressions.
static_assert(LMult(-32768, -32768) == kMax32 && Mult(-32768, -32768) == kMax16);
static_assert(Shl(1, 15) == kMax16 && Shr(-32768, 20) == -1 && LShl(1073741824, 1) == kMax32);
static_assert(Round(kMax32) == 32767 && DivS(16384, 32767) == 16384 && NormL(1) == 30);

// Step-by-step definitions, written out as the ITU-T operators describe them.
std::int16_t RestoringDivS(std::int16_t a, std::int16_t b) {
    // Needs 0 <= a <= b with b above zero. The result is a / b as a fraction of 32768, rounded
    // down.
    if (a == 0) return 0;
    // The exact quotient would be 32768, one more than 16 bits can hold.
    if (a == b) return 32767;
    std::int32_t num = a;
    std::int16_t q = 0;
    // One step for each of the 15 fraction bits. num is below b before each step, so its double
    // holds b at most once and q gains a single bit. For 1 / 3 the remainders alternate 2, 1, 2, 1
    // and the bits 0, 1, 0, 1, which makes 10922.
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
    // Needs n >= 0 and d > 0. The divisor counts as the upper half of a 32-bit word; for d = 32767
    // it is 2147418112, which still fits.
    const std::int32_t den = std::int32_t{d} * 65536;
    // From here up the quotient would reach 32768, so it saturates: 196608 / 3 has n equal to den
    // and gives 32767.
    if (n >= den) return 32767;
    // Both sides are halved so that doubling num stays within 32 bits. The bit dropped from n
    // cannot change the result, which equals (n >> 1) / d rounded down: for 65536 and 4 that is
    // 32768 / 4 = 8192.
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

std::int32_t BitwiseLShl(std::int32_t v, int count) {
    // A count of zero or less returns v unchanged. LShl shifts right for negative counts, which
    // this loop does not model, so the test keeps to positive ones.
    for (; count > 0; --count) {
        // Tested before doubling, because a signed overflow is undefined. 0x3fffffff is the
        // largest value whose double fits, while -0x40000000 doubles to exactly kMin32 and may
        // pass.
        if (v > 0x3fffffff) return kMax32;
        if (v < -0x40000000) return kMin32;
        v *= 2;
    }
    return v;
}

int LoopNormL(std::int32_t v) {
    // Zero, and -1 whose complement is zero, would never grow in the loop below, so both are
    // answered here.
    if (v == 0) return 0;
    if (v == -1) return 31;
    // A negative value needs as many shifts as its complement, and unlike negation this cannot
    // overflow for kMin32. For -2 the complement is 1, which takes 30 doublings to reach
    // 0x40000000.
    if (v < 0) v = ~v;
    int n = 0;
    for (; v < 0x40000000; ++n) v *= 2;
    return n;
}

TEST(G7231BasicOperators, ClosedFormsMatchStepByStepDefinitions) {
    // The fixed seed repeats the same operands on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937 random(7231);
    std::uniform_int_distribution<std::int32_t> any32(kMin32, kMax32);
    // Random right shifts spread the operands over all magnitudes. Without them half of the 32-bit
    // values would already be normalised and small ones would hardly occur.
    std::uniform_int_distribution<int> bits(0, 31);
    for (int i = 0; i < 200000; ++i) {
        const auto b = static_cast<std::int16_t>(1 + random() % 32767);
        // Keeps a within 0..b, the range RestoringDivS needs; b itself is at least 1.
        const auto a = static_cast<std::int16_t>(random() % (b + 1));
        ASSERT_EQ(DivS(a, b), RestoringDivS(a, b)) << a << " / " << b;

        const auto d = static_cast<std::int16_t>(1 + random() % 32767);
        // The mask clears the sign bit, as RestoringDivL needs n >= 0. Nothing keeps n below d *
        // 65536, so the saturated result is tested too.
        const std::int32_t n = static_cast<std::int32_t>(random() & 0x7fffffff) >> bits(random);
        ASSERT_EQ(DivL(n, d), RestoringDivL(n, d)) << n << " / " << d;

        // The shift keeps the sign, so a shift by 31 leaves 0 or -1, the two special cases of
        // LoopNormL.
        const std::int32_t v = any32(random) >> bits(random);
        // Counts run from 1 to 34, past the word's width, where anything but zero must saturate.
        const auto count = static_cast<std::int16_t>(1 + random() % 34);
        ASSERT_EQ(LShl(v, count), BitwiseLShl(v, count)) << v << " << " << count;
        ASSERT_EQ(NormL(v), LoopNormL(v)) << v;
        const auto v16 = static_cast<std::int16_t>(v >> 16);
        // Moved to the upper half word, a 16-bit value needs the same number of shifts as before.
        // -1 becomes -65536, whose complement 65535 takes 15 doublings, and NormS(-1) is 15.
        ASSERT_EQ(NormS(v16), LoopNormL(std::int32_t{v16} * 65536)) << v16;
    }
}

} // namespace
} // namespace corvane::g7231
