// Fixed-point basic operators of the G.723.1 decoder: the 16-bit and 32-bit
// saturating arithmetic on which the ITU-T G.723.1 fixed-point description is
// written. Each operator is a free constexpr function of its operands alone.
// The ITU-T operators also raise an overflow flag; nothing in decoding reads
// it, so it is not kept.
#pragma once

#include <bit>
#include <cstdint>

namespace corvane::g7231 {

inline constexpr std::int16_t kMax16 = 32767;
inline constexpr std::int16_t kMin16 = -32768;
inline constexpr std::int32_t kMax32 = 2147483647;
inline constexpr std::int32_t kMin32 = -2147483647 - 1;

namespace detail {
constexpr std::int16_t ShiftCountNegated(std::int16_t count) {
    // -(-32768) does not fit: such a count shifts everything out anyway.
    return count == kMin16 ? kMax16 : static_cast<std::int16_t>(-count);
}
} // namespace detail

// 32 -> 16 with saturation.
constexpr std::int16_t Saturate(std::int32_t v) {
    if (v > kMax16) [[unlikely]] return kMax16;
    if (v < kMin16) [[unlikely]] return kMin16;
    return static_cast<std::int16_t>(v);
}

constexpr std::int16_t Add(std::int16_t a, std::int16_t b) { return Saturate(std::int32_t{a} + b); }
constexpr std::int16_t Sub(std::int16_t a, std::int16_t b) { return Saturate(std::int32_t{a} - b); }

constexpr std::int16_t Abs(std::int16_t v) {
    if (v == kMin16) return kMax16;
    return static_cast<std::int16_t>(v < 0 ? -v : v);
}

constexpr std::int16_t Negate(std::int16_t v) { return v == kMin16 ? kMax16 : static_cast<std::int16_t>(-v); }

constexpr std::int16_t Shr(std::int16_t v, std::int16_t count);

constexpr std::int16_t Shl(std::int16_t v, std::int16_t count) {
    if (count < 0) return Shr(v, detail::ShiftCountNegated(count));
    if (v == 0) return 0;
    if (count > 15) return v > 0 ? kMax16 : kMin16;
    const std::int32_t r = std::int32_t{v} * (std::int32_t{1} << count);
    if (r != static_cast<std::int16_t>(r)) [[unlikely]] return v > 0 ? kMax16 : kMin16;
    return static_cast<std::int16_t>(r);
}

constexpr std::int16_t Shr(std::int16_t v, std::int16_t count) {
    if (count < 0) return Shl(v, detail::ShiftCountNegated(count));
    if (count >= 15) return v < 0 ? std::int16_t{-1} : std::int16_t{0};
    return static_cast<std::int16_t>(v >> count);
}

// (a * b) >> 15; only -32768 * -32768 saturates.
constexpr std::int16_t Mult(std::int16_t a, std::int16_t b) { return Saturate((std::int32_t{a} * b) >> 15); }

// (a * b + 2^14) >> 15, saturated.
constexpr std::int16_t MultR(std::int16_t a, std::int16_t b) {
    return Saturate((std::int32_t{a} * b + 16384) >> 15);
}

constexpr std::int16_t ExtractH(std::int32_t v) { return static_cast<std::int16_t>(v >> 16); }
constexpr std::int16_t ExtractL(std::int32_t v) { return static_cast<std::int16_t>(v); }

constexpr std::int32_t LAdd(std::int32_t a, std::int32_t b) {
    std::int32_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) [[unlikely]] return a < 0 ? kMin32 : kMax32;
    return r;
}

constexpr std::int32_t LSub(std::int32_t a, std::int32_t b) {
    std::int32_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) [[unlikely]] return a < 0 ? kMin32 : kMax32;
    return r;
}

constexpr std::int16_t Round(std::int32_t v) { return ExtractH(LAdd(v, 32768)); }

// 2 * a * b; -32768 * -32768 gives 2^31 - 1.
constexpr std::int32_t LMult(std::int16_t a, std::int16_t b) {
    const std::int32_t p = std::int32_t{a} * b;
    if (p == 0x40000000) [[unlikely]] return kMax32;
    return p * 2;
}

constexpr std::int32_t LMac(std::int32_t acc, std::int16_t a, std::int16_t b) { return LAdd(acc, LMult(a, b)); }
constexpr std::int32_t LMsu(std::int32_t acc, std::int16_t a, std::int16_t b) { return LSub(acc, LMult(a, b)); }

constexpr std::int32_t LNegate(std::int32_t v) { return v == kMin32 ? kMax32 : -v; }
constexpr std::int32_t LAbs(std::int32_t v) {
    if (v == kMin32) return kMax32;
    return v < 0 ? -v : v;
}

constexpr std::int32_t LShr(std::int32_t v, std::int16_t count);

// Left shift with saturation: the result saturates exactly when v * 2^count
// leaves the 32-bit range (the bit-by-bit shift stops at the first step
// that would overflow).
constexpr std::int32_t LShl(std::int32_t v, std::int16_t count) {
    if (count <= 0) return LShr(v, detail::ShiftCountNegated(count));
    if (v == 0) return 0;
    if (count <= 31) {
        const std::int64_t r = std::int64_t{v} * (std::int64_t{1} << count);
        if (r >= kMin32 && r <= kMax32) return static_cast<std::int32_t>(r);
    }
    return v > 0 ? kMax32 : kMin32;
}

constexpr std::int32_t LShr(std::int32_t v, std::int16_t count) {
    if (count < 0) return LShl(v, detail::ShiftCountNegated(count));
    if (count >= 31) return v < 0 ? -1 : 0;
    return v >> count;
}

constexpr std::int32_t LDepositH(std::int16_t v) { return std::int32_t{v} * 65536; }
constexpr std::int32_t LDepositL(std::int16_t v) { return v; }

// Left shifts that bring v (its complement when negative) to 2^14 or more.
constexpr std::int16_t NormS(std::int16_t v) {
    if (v == 0) return 0;
    if (v == -1) return 15;
    const auto m = static_cast<std::uint16_t>(v < 0 ? ~v : v);
    return static_cast<std::int16_t>(std::countl_zero(m) - 1);
}

// Left shifts that bring v (its complement when negative) to 2^30 or more.
constexpr std::int16_t NormL(std::int32_t v) {
    if (v == 0) return 0;
    if (v == -1) return 31;
    const auto m = static_cast<std::uint32_t>(v < 0 ? ~v : v);
    return static_cast<std::int16_t>(std::countl_zero(m) - 1);
}

// a / b in 15 fractional bits for 0 <= a <= b, b > 0. The 15 steps of
// restoring division give the floor of a * 2^15 / b. Outside the domain
// (never reached by the decoder) the result is 0.
constexpr std::int16_t DivS(std::int16_t a, std::int16_t b) {
    if (a < 0 || b <= 0 || a > b || a == 0) return 0;
    if (a == b) return kMax16;
    return static_cast<std::int16_t>((std::int32_t{a} << 15) / b);
}

// n / (d * 2^16) in 15 fractional bits for n >= 0, d > 0; 32767 when
// n >= d * 2^16. The 15 restoring steps on (n >> 1) and d * 2^15 give the
// floor of (n >> 1) / d. Outside the domain (never reached) the result is 0.
constexpr std::int16_t DivL(std::int32_t n, std::int16_t d) {
    if (n < 0 || d <= 0) return 0;
    if (n >= LDepositH(d)) return kMax16;
    return static_cast<std::int16_t>((n >> 1) / d);
}

// 32 x 16 multiply: the low half times v (shifted right by 15) plus the
// widening multiply of the high half and v.
constexpr std::int32_t LMls(std::int32_t x, std::int16_t v) {
    const std::int32_t low = static_cast<std::int32_t>(x & 0xffff) * v;
    return LMac(low >> 15, v, ExtractH(x));
}

} // namespace corvane::g7231
