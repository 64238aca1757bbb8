#include "codecs/g729a/filters.h"

#include <cassert>
#include <cstddef>

namespace corvane::g729a {

void SynthesisFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y) {
    assert(y.size() == x.size() + kLpOrder);
    double* out = y.data() + kLpOrder;
    for (std::size_t n = 0; n < x.size(); ++n) out[n] = SynthesisStep(a, x[n], out + n);
}

void ResidualFilter(const LpCoefficients& a, std::span<const double> x, std::span<double> y) {
    assert(x.size() == y.size() + kLpOrder);
    const double* in = x.data() + kLpOrder;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double* past = in + n;
        double s = past[0];
        for (std::ptrdiff_t i = 1; i <= std::ptrdiff_t{kLpOrder}; ++i) s += a[i] * past[-i];
        y[n] = s;
    }
}

} // namespace corvane::g729a
