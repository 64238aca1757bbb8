// Algebraic (fixed) codebook decoding, pitch sharpening and the random
// generator of erased frames (G.729 clauses 4.1.4 and 4.4).
#pragma once

#include <cstdint>
#include <span>

#include "g729_constants.h"

namespace corvane::g729a {

using SubframeVector = std::span<double, kSubframeSamples>;

// The samples of a code vector that can be non-zero: bit n for sample n.
// Every other sample is +0.0.
using CodeSupport = std::uint64_t;
inline constexpr CodeSupport kWholeSubframe = (CodeSupport{1} << kSubframeSamples) - 1;

// 40 zeros with four unit pulses: positions from the 13-bit index C, signs
// from the 4-bit index S (bit k set: pulse k is +1). Returns the pulses'
// positions.
CodeSupport DecodeFixedCodebook(int positions, int signs, SubframeVector code);

// Adds the periodic part beta * c[n - lag] for n = lag..39, in increasing n,
// so that a lag under 20 feeds earlier sums back in. Nothing for lag >= 40.
void SharpenFixedCodebook(SubframeVector code, int lag, double beta);

// The samples that sharpening by `lag` can make non-zero, from those of
// the code vector before it.
CodeSupport SharpenedSupport(CodeSupport pulses, int lag);

// The 16-bit linear congruential generator of G.729 clause 4.4.
class RandomGenerator {
public:
    static constexpr std::int16_t kInitialSeed = 21845;

    void Reset() { seed_ = kInitialSeed; }
    std::int16_t Next() {
        seed_ = static_cast<std::int16_t>(static_cast<std::int32_t>(seed_) * 31821 + 13849);
        return seed_;
    }

private:
    std::int16_t seed_ = kInitialSeed;
};

} // namespace corvane::g729a
