/*
 * Runs the LP filter 1/A(z) and its inverse A(z) over blocks whose history travels in the spans:
 * ten samples sit before the first new output of the synthesis and before the first current input
 * of the inverse. Synthesis depends on its own last outputs, so it goes sample by sample.
 * ResidualFilter reads inputs only, which lets its outputs be computed side by side.
 */
#include "filters.h"

#include <cassert>
#include <cstddef>

namespace corvane::g729a {

void SynthesisFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y) {
    assert(y.size() == x.size() + kLpOrder);
    double* out = y.data() + kLpOrder;
    for (std::size_t n = 0; n < x.size(); ++n) out[n] = SynthesisStep(a, x[n], out + n);
}

namespace {

// Each output's sum runs over the taps in order; outputs go into vector lanes.
[[gnu::always_inline]] inline void Residual(const LpCoefficients& a, std::span<const double> x, std::span<double> y) {
    assert(x.size() == y.size() + kLpOrder);
    const double* in = x.data() + kLpOrder;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double* past = in + n;
        double s = past[0];
        for (std::ptrdiff_t i = 1; i <= std::ptrdiff_t{kLpOrder}; ++i) s += a[i] * past[-i];
        y[n] = s;
    }
}

#if CORVANE_HAVE_AVX2_PATH
CORVANE_TARGET_AVX2 void ResidualAvx2(const LpCoefficients& a, std::span<const double> x, std::span<double> y) {
    // Residual is always inlined, so its loop is compiled again here with AVX2 instructions.
    Residual(a, x, y);
}
#endif

} // namespace

void ResidualFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y, codecs::SimdPath path) {
#if CORVANE_HAVE_AVX2_PATH
    if (path == codecs::SimdPath::kAvx2) return ResidualAvx2(a, x, y);
#endif
    (void)path;
    Residual(a, x, y);
}

} // namespace corvane::g729a
