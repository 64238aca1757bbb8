#include "pitch_post_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvane::g729a {

namespace {

constexpr double kPitchFactor = 0.5; // gamma_p
// Weights of the pitch post-filter when its gain is limited to 1.
constexpr double kLimitedCurrentWeight = 1.0 / (1.0 + kPitchFactor);
constexpr double kLimitedPastWeight = kPitchFactor / (1.0 + kPitchFactor);
constexpr std::size_t kPitchCandidates = 7;

// Long-term post-filter (clause A.4.2.1): among the integer delays T - 3 ..
// T + 3 (kept under 144) the one whose past residual correlates best with
// the current one, then (1 + g z^-k) / (1 + g) with g from the normalised
// correlation, or nothing when the prediction gain is under 3 dB.
// With a tilt compensation, the filtered subframe then goes through 1 -
// gt z^-1 (see PitchPostFilterWithTilt).
[[gnu::always_inline]] inline void Filter(std::span<const double, kPitchLagMax + kSubframeSamples> residual, int lag,
                                          std::span<double, kSubframeSamples> out, TiltCompensation* tilt) {
    int minLag = lag - 3;
    if (minLag + 6 > kPitchLagMax) minLag = kPitchLagMax - 6;
    const double* r = residual.data() + kPitchLagMax;

    // All candidates in one pass, each in a vector lane of its own: lane j
    // sums r[n] x[n - (minLag + 6 - j)] over n in order, as the scalar sum
    // would, and beside it the energy 0.5 + x[n - (minLag + 6 - j)]^2 summed
    // likewise (the past energy of the candidate that wins, without a second
    // pass after the choice); lane 7 sums the energy of r itself. (GCC
    // vector types; the portable build sums candidate by candidate.)
    const double* oldest = r - (minLag + static_cast<int>(kPitchCandidates) - 1);
    std::array<double, kPitchCandidates> correlation;
    std::array<double, kPitchCandidates> pastEnergies;
    double energy = 0.5;
#if defined(__SSE2__)
    using Lanes4 = double __attribute__((vector_size(32)));
    Lanes4 low = {}, high = {};
    Lanes4 lowEnergy = {0.5, 0.5, 0.5, 0.5}, highEnergy = {0.5, 0.5, 0.5, 0.5};
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        const Lanes4 current = {r[n], r[n], r[n], r[n]};
        Lanes4 lowPast, highPast;
        std::memcpy(&lowPast, oldest + n, sizeof lowPast);
        std::memcpy(&highPast, oldest + n + 4, sizeof highPast);
        highPast[3] = r[n];
        low += current * lowPast;
        high += current * highPast;
        lowEnergy += lowPast * lowPast;
        highEnergy += highPast * highPast;
    }
    for (std::size_t j = 0; j < kPitchCandidates; ++j) {
        correlation[kPitchCandidates - 1 - j] = j < 4 ? low[j] : high[j - 4];
        pastEnergies[kPitchCandidates - 1 - j] = j < 4 ? lowEnergy[j] : highEnergy[j - 4];
    }
    energy = highEnergy[3];
#else
    correlation.fill(0.0);
    pastEnergies.fill(0.5);
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        for (std::size_t i = 0; i < kPitchCandidates; ++i) {
            const double x = oldest[n + kPitchCandidates - 1 - i];
            correlation[i] += r[n] * x;
            pastEnergies[i] += x * x;
        }
        energy += r[n] * r[n];
    }
#endif
    double best = -1.0e38;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < kPitchCandidates; ++i) {
        if (correlation[i] > best) {
            best = correlation[i];
            bestIndex = i;
        }
    }

    const int bestLag = minLag + static_cast<int>(bestIndex);
    const double* past = r - bestLag;
    const double pastEnergy = pastEnergies[bestIndex];
    if (best < 0.0) best = 0.0;

    if (best * best < pastEnergy * energy * 0.5) {
        if (tilt == nullptr) {
            std::copy(r, r + kSubframeSamples, out.begin());
        } else {
            // p[n] - gt p[n - 1], p = r.
            const double factor = tilt->factor;
            out[0] = r[0] - factor * tilt->memory;
            for (std::size_t n = 1; n < kSubframeSamples; ++n) out[n] = r[n] - factor * r[n - 1];
            tilt->memory = r[kSubframeSamples - 1];
        }
        return;
    }
    double currentWeight, pastWeight;
    if (best > pastEnergy) {
        currentWeight = kLimitedCurrentWeight;
        pastWeight = kLimitedPastWeight;
    } else {
        best *= kPitchFactor;
        const double inverse = 1.0 / (best + pastEnergy);
        pastWeight = inverse * best;
        currentWeight = 1.0 - pastWeight;
    }
    if (tilt == nullptr) {
        for (std::size_t n = 0; n < kSubframeSamples; ++n) out[n] = currentWeight * r[n] + pastWeight * past[n];
        return;
    }
    // p[n] - gt p[n - 1], p[n - 1] formed again from the residual rather than
    // read back from the outputs just stored.
    const double factor = tilt->factor;
    out[0] = (currentWeight * r[0] + pastWeight * past[0]) - factor * tilt->memory;
    for (std::size_t n = 1; n < kSubframeSamples; ++n) {
        const double before = currentWeight * r[n - 1] + pastWeight * past[n - 1];
        out[n] = (currentWeight * r[n] + pastWeight * past[n]) - factor * before;
    }
    tilt->memory = currentWeight * r[kSubframeSamples - 1] + pastWeight * past[kSubframeSamples - 1];
}

#if CORVANE_HAVE_AVX2_PATH
CORVANE_TARGET_AVX2 void FilterAvx2(std::span<const double, kPitchLagMax + kSubframeSamples> residual, int lag,
                                    std::span<double, kSubframeSamples> out, TiltCompensation* tilt) {
    Filter(residual, lag, out, tilt);
}
#endif

} // namespace

void PitchPostFilter(std::span<const double, kPitchLagMax + kSubframeSamples> residual, int lag,
                     std::span<double, kSubframeSamples> out, codecs::SimdPath path) {
#if CORVANE_HAVE_AVX2_PATH
    if (path == codecs::SimdPath::kAvx2) return FilterAvx2(residual, lag, out, nullptr);
#endif
    (void)path;
    Filter(residual, lag, out, nullptr);
}

void PitchPostFilterWithTilt(std::span<const double, kPitchLagMax + kSubframeSamples> residual, int lag,
                             TiltCompensation& tilt, std::span<double, kSubframeSamples> out, codecs::SimdPath path) {
#if CORVANE_HAVE_AVX2_PATH
    if (path == codecs::SimdPath::kAvx2) return FilterAvx2(residual, lag, out, &tilt);
#endif
    (void)path;
    Filter(residual, lag, out, &tilt);
}

} // namespace corvane::g729a
