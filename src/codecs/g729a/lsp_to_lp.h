// Conversion of quantised LSPs to LP filter coefficients and their
// interpolation between frames (G.729 clauses 3.2.5 and 3.2.6).
#pragma once

#include "g729_constants.h"

namespace corvane::g729a {

// A(z) from ten LSPs (cosine domain) through the sum and difference
// polynomials F1(z) and F2(z).
void LspToLp(const LspVector& lsp, LpCoefficients& a);

// LP filters of the two subframes: subframe 1 from the mean of the previous
// and the current LSPs, subframe 2 from the current ones.
void InterpolateLp(const LspVector& previous, const LspVector& current, LpCoefficients& first, LpCoefficients& second);

} // namespace corvane::g729a
