// Filters shared by the decoder and its post-filter: the all-pole synthesis
// filter 1/A(z), the all-zero inverse filter A(z) and the bandwidth weighting
// A(z/gamma).
#pragma once

#include <span>

#include "codecs/g729a/g729_constants.h"

namespace corvane::g729a {

// 1/A(z): y[n] = x[n] - a[1] y[n-1] - ... - a[10] y[n-10], the terms taken in
// that order. `y` holds the ten previous outputs (oldest first) followed by
// room for x.size() new ones: y.size() == x.size() + 10. x may lie inside y
// only at the very positions it is written to.
void SynthesisFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y);

// A(z): y[n] = x[n] + a[1] x[n-1] + ... + a[10] x[n-10]. `x` holds the ten
// previous inputs followed by the y.size() current ones.
void ResidualFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y);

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
