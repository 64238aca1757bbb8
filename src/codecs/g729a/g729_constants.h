// Sizes and limits shared by the blocks of the G.729 Annex A decoder.
#pragma once

#include <array>
#include <cstddef>

#include "codecs/g729a/g729_decoder.h" // kFrameBytes, kFrameSamples

namespace corvane::g729a {

inline constexpr std::size_t kSubframeSamples = 40;
inline constexpr std::size_t kSubframes = kFrameSamples / kSubframeSamples;

inline constexpr std::size_t kLpOrder = 10; // order of the LP synthesis filter

inline constexpr int kPitchLagMin = 20;  // smallest integer lag of subframe 1
inline constexpr int kPitchLagMax = 143; // largest integer lag of subframe 1

// Taps on each side of the fractional-delay interpolation (G.729 clause 3.7.1).
inline constexpr std::size_t kInterpolationTaps = 10;

// Past excitation kept for the adaptive codebook: the largest lag plus the
// interpolation filter's reach. Subframe 2 can use a lag of 144 with fraction
// -1, which reads back to 144 + 9 samples and still fits.
inline constexpr std::size_t kExcitationHistory = kPitchLagMax + kInterpolationTaps + 1;

// a[0..10] of A(z) = a[0] + a[1] z^-1 + ... + a[10] z^-10, a[0] = 1.
using LpCoefficients = std::array<double, kLpOrder + 1>;
// Ten line spectral pairs (cosine domain) or frequencies (radians).
using LspVector = std::array<double, kLpOrder>;

} // namespace corvane::g729a
