// Long-term (pitch) post-filter of G.729 Annex A (clause A.4.2.1).
#pragma once

#include <span>

#include "g729_constants.h"
#include "codecs/simd_path.h"

namespace corvane::g729a {

// `residual` holds the 143 past samples of the post-filter residual, then
// the current subframe's 40. Searches the integer delays lag - 3 .. lag + 3
// (shifted down to 137 .. 143 when they would pass 143) and writes the
// filtered subframe to `out`. `path` selects the instructions; the samples
// are the same.
void PitchPostFilter(std::span<const double, kPitchLagMax + kSubframeSamples> residual, int lag,
                     std::span<double, kSubframeSamples> out, codecs::SimdPath path = codecs::SimdPath::kBaseline);

// The tilt compensation 1 - gt z^-1 that follows the pitch post-filter:
// gt, and its memory, the last pitch-filtered sample before the subframe.
struct TiltCompensation {
    double factor;
    double memory;
};

// PitchPostFilter, then the tilt compensation: out[n] = p[n] - gt p[n - 1]
// (p[-1] the memory), the memory moved on to p[39]; the values of the two
// steps one after the other, without reading p back from memory.
void PitchPostFilterWithTilt(std::span<const double, kPitchLagMax + kSubframeSamples> residual, int lag,
                             TiltCompensation& tilt, std::span<double, kSubframeSamples> out,
                             codecs::SimdPath path = codecs::SimdPath::kBaseline);

} // namespace corvane::g729a
