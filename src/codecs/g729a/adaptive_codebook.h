// Pitch lag decoding, parity check and the adaptive-codebook vector
// (G.729 clauses 4.1.2, 4.1.3 and 3.7.1).
#pragma once

#include <cstddef>
#include <span>

#include "codecs/simd_path.h"

namespace corvane::g729a {

// A pitch delay of `integer` + `fraction` / 3 samples, fraction in -1..1.
struct PitchLag {
    int integer = 0;
    int fraction = 0;
    friend bool operator==(const PitchLag&, const PitchLag&) = default;
};

// True when the parity bit P0 does not match the six most significant bits
// of the 8-bit index P1 (clause 4.1.2).
bool PitchParityError(int pitchIndex, int parity);

// Subframe 1: 8-bit index P1, delays 19 1/3 .. 84 2/3 in thirds, then integer
// delays 85 .. 143.
PitchLag DecodeFirstPitchLag(int index);

// Subframe 2: 5-bit index P2 relative to the integer lag of subframe 1.
PitchLag DecodeSecondPitchLag(int index, int firstIntegerLag);

// Writes the 40 samples of the adaptive-codebook vector at excitation[start],
// interpolating the past excitation at the fractional delay `lag` through the
// b30 filter. Each sample is stored at once, so a delay shorter than the
// subframe repeats samples made earlier in it. excitation[start - lag - 10]
// must exist. `path` selects the instructions; the samples are the same.
void AdaptiveCodebookVector(std::span<double> excitation, std::size_t start, PitchLag lag,
                            codecs::SimdPath path = codecs::SimdPath::kBaseline);

} // namespace corvane::g729a
