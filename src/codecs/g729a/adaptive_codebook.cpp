#include "adaptive_codebook.h"

#include <cassert>

#include "g729_constants.h"
#include "g729_tables.h"

namespace corvane::g729a {

bool PitchParityError(int pitchIndex, int parity) {
    int ones = 1;
    for (int bit = 2; bit <= 7; ++bit) ones += (pitchIndex >> bit) & 1;
    return ((ones + parity) & 1) != 0;
}

PitchLag DecodeFirstPitchLag(int index) {
    if (index < 197) {
        const int integer = (index + 2) / 3 + 19;
        return {integer, index - 3 * integer + 58};
    }
    return {index - 112, 0};
}

PitchLag DecodeSecondPitchLag(int index, int firstIntegerLag) {
    int minimum = firstIntegerLag - 5;
    if (minimum < kPitchLagMin) minimum = kPitchLagMin;
    if (minimum + 9 > kPitchLagMax) minimum = kPitchLagMax - 9;
    const int k = (index + 2) / 3 - 1;
    return {minimum + k, index - 2 - 3 * k};
}

namespace {

// Each sample's sum runs over the taps in order; the compiler packs
// samples (not taps) into vector lanes where no sample reads another one
// being formed, so every lane's arithmetic is the scalar one.
[[gnu::always_inline]] inline void Interpolate(std::span<double> excitation, std::size_t start, PitchLag lag) {
    constexpr int kUpsampling = 3;
    // A delay of T + 1/3 is read as T + 1 - 2/3.
    std::ptrdiff_t delay = lag.integer;
    int phase = -lag.fraction;
    if (phase < 0) {
        phase += kUpsampling;
        ++delay;
    }
    assert(static_cast<std::ptrdiff_t>(start) >= delay + std::ptrdiff_t{kInterpolationTaps});
    assert(start + kSubframeSamples <= excitation.size());

    const auto& b30 = tables::kInterpolationFilter;
    const double* left = &b30[static_cast<std::size_t>(phase)];
    const double* right = &b30[static_cast<std::size_t>(kUpsampling - phase)];
    double* out = excitation.data() + start;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        const double* past = out + n - delay; // u[n - delay], the newer neighbour is past[1]
        double s = 0.0;
        for (std::ptrdiff_t i = 0; i < std::ptrdiff_t{kInterpolationTaps}; ++i)
            s += past[-i] * left[kUpsampling * i] + past[1 + i] * right[kUpsampling * i];
        out[n] = s;
    }
}

#if CORVANE_HAVE_AVX2_PATH
CORVANE_TARGET_AVX2 void InterpolateAvx2(std::span<double> excitation, std::size_t start, PitchLag lag) {
    Interpolate(excitation, start, lag);
}
#endif

} // namespace

void AdaptiveCodebookVector(std::span<double> excitation, std::size_t start, PitchLag lag, codecs::SimdPath path) {
#if CORVANE_HAVE_AVX2_PATH
    if (path == codecs::SimdPath::kAvx2) return InterpolateAvx2(excitation, start, lag);
#endif
    (void)path;
    Interpolate(excitation, start, lag);
}

} // namespace corvane::g729a
