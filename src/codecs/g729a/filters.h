// Filters shared by the decoder and its post-filter: the all-pole synthesis
// filter 1/A(z), the all-zero inverse filter A(z) and the bandwidth weighting
// A(z/gamma).
#pragma once

#include <cstddef>
#include <span>

#include "g729_constants.h"
#include "codecs/simd_path.h"

namespace corvane::g729a {

// One output of 1/A(z): x - a[1] y[n-1] - ... - a[10] y[n-10], the terms
// taken in that order; past[-1] is y[n-1]. Loops that run two independent
// recursive filters side by side use it to keep each one's arithmetic exact.
// The same with y[n-1] given as `newest`: a loop that keeps it in a register
// never waits for its own last output to come back from memory (only
// past[-2] .. past[-10] are read there).
inline double SynthesisStep(const LpCoefficients& a, double x, double newest, const double* past) {
    double s = x;
    s -= a[1] * newest;
    for (std::ptrdiff_t i = 2; i <= std::ptrdiff_t{kLpOrder}; ++i) s -= a[i] * past[-i];
    return s;
}
inline double SynthesisStep(const LpCoefficients& a, double x, const double* past) {
    return SynthesisStep(a, x, past[-1], past);
}

// 1/A(z) over a block. `y` holds the ten previous outputs (oldest first)
// followed by room for x.size() new ones: y.size() == x.size() + 10.
void SynthesisFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y);

// A(z): y[n] = x[n] + a[1] x[n-1] + ... + a[10] x[n-10]. `x` holds the ten
// previous inputs followed by the y.size() current ones. `path` selects the
// instructions; the samples are the same.
void ResidualFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y,
                    codecs::SimdPath path = codecs::SimdPath::kBaseline);

// Powers gamma^0 .. gamma^10, each the previous one times gamma.
struct WeightingPowers {
    LpCoefficients powers;
    constexpr explicit WeightingPowers(double gamma) : powers{} {
        double factor = 1.0;
        for (double& p : powers) {
            p = factor;
            factor *= gamma;
        }
    }
};

// A(z/gamma): out[i] = gamma^i a[i].
inline void WeightLp(const LpCoefficients& a, const WeightingPowers& gamma, LpCoefficients& out) {
    for (std::size_t i = 0; i <= kLpOrder; ++i) out[i] = gamma.powers[i] * a[i];
}

} // namespace corvane::g729a
