#include "lsp_to_lp.h"

#include <array>

namespace corvane::g729a {

namespace {

constexpr std::size_t kHalfOrder = kLpOrder / 2;
using Polynomial = std::array<double, kHalfOrder + 1>;

// Coefficients of F1(z) (from lsp[0], lsp[2], ...) or F2(z) (from lsp[1],
// lsp[3], ...): the product of (1 - 2 q z^-1 + z^-2) over the five LSPs that
// start at `first`, built up one factor at a time (G.729 clause 3.2.6).
[[maybe_unused]] Polynomial LspPolynomial(const LspVector& lsp, std::size_t first) {
    Polynomial f{};
    f[0] = 1.0;
    double b = -2.0 * lsp[first];
    f[1] = b;
    for (std::size_t i = 2; i <= kHalfOrder; ++i) {
        b = -2.0 * lsp[first + 2 * i - 2];
        f[i] = b * f[i - 1] + 2.0 * f[i - 2];
        for (std::size_t j = i - 1; j > 1; --j) f[j] += b * f[j - 1] + f[j - 2];
        f[1] += b;
    }
    return f;
}

#if defined(__SSE2__)
// LspPolynomial(lsp, 0) and LspPolynomial(lsp, 1) side by side, F1 in
// lane 0 and F2 in lane 1 of GCC vector types: each lane makes the scalar
// function's operations in its order.
[[gnu::always_inline]] inline void LspPolynomials(const LspVector& lsp, Polynomial& f1, Polynomial& f2) {
    using Lanes2 = double __attribute__((vector_size(16)));
    std::array<Lanes2, kHalfOrder + 1> f{};
    f[0] = Lanes2{1.0, 1.0};
    Lanes2 b = Lanes2{-2.0 * lsp[0], -2.0 * lsp[1]};
    f[1] = b;
    const Lanes2 two = {2.0, 2.0};
    for (std::size_t i = 2; i <= kHalfOrder; ++i) {
        b = Lanes2{-2.0 * lsp[2 * i - 2], -2.0 * lsp[2 * i - 1]};
        f[i] = b * f[i - 1] + two * f[i - 2];
        for (std::size_t j = i - 1; j > 1; --j) f[j] += b * f[j - 1] + f[j - 2];
        f[1] += b;
    }
    for (std::size_t i = 0; i <= kHalfOrder; ++i) {
        f1[i] = f[i][0];
        f2[i] = f[i][1];
    }
}
#else
[[gnu::always_inline]] inline void LspPolynomials(const LspVector& lsp, Polynomial& f1, Polynomial& f2) {
    f1 = LspPolynomial(lsp, 0);
    f2 = LspPolynomial(lsp, 1);
}
#endif

} // namespace

namespace {

// A(z) from F1 and F2: F1 times (1 + z^-1), F2 times (1 - z^-1), then
// their half sum and half difference.
[[gnu::always_inline]] inline void CombinePolynomials(Polynomial& f1, Polynomial& f2, LpCoefficients& a) {
    for (std::size_t i = kHalfOrder; i > 0; --i) {
        f1[i] += f1[i - 1];
        f2[i] -= f2[i - 1];
    }
    a[0] = 1.0;
    for (std::size_t i = 1, j = kLpOrder; i <= kHalfOrder; ++i, --j) {
        a[i] = 0.5 * (f1[i] + f2[i]);
        a[j] = 0.5 * (f1[i] - f2[i]);
    }
}

} // namespace

void LspToLp(const LspVector& lsp, LpCoefficients& a) {
    Polynomial f1, f2;
    LspPolynomials(lsp, f1, f2);
    CombinePolynomials(f1, f2, a);
}

void InterpolateLp(const LspVector& previous, const LspVector& current, LpCoefficients& first, LpCoefficients& second) {
    LspVector mean;
    for (std::size_t i = 0; i < kLpOrder; ++i) mean[i] = previous[i] * 0.5 + current[i] * 0.5;
    // Both conversions in one body, so that their dependent chains run side
    // by side; each is LspToLp's.
    Polynomial f1, f2, g1, g2;
    LspPolynomials(mean, f1, f2);
    LspPolynomials(current, g1, g2);
    CombinePolynomials(f1, f2, first);
    CombinePolynomials(g1, g2, second);
}

} // namespace corvane::g729a
