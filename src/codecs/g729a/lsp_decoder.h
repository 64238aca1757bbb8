// LSP decoding (G.729 clauses 4.1.1 and 3.2.4) with the erased-frame
// substitution of clause 4.4.
#pragma once

#include <array>

#include "g729_constants.h"

namespace corvane::g729a {

// Clamps that the stability step applied to a frame's LSFs; bit flags.
enum LspWarning : unsigned {
    kLspWarningNone = 0,
    kLspWarningLow = 1,  // the first LSF was raised to 0.005
    kLspWarningHigh = 2, // the last LSF was lowered to 3.135
};

class LspDecoder {
public:
    LspDecoder() { Reset(); }

    // Initial state: every stored residual and the last good LSFs k*pi/11,
    // predictor set 0.
    void Reset();

    // Decodes a good frame's LSP indices (lspFirst = L0 L1, lspSecond = L2 L3)
    // into LSPs in the cosine domain. Returns the LspWarning flags raised.
    unsigned Decode(int lspFirst, int lspSecond, LspVector& lsp);

    // Erased frame: repeats the last good LSFs and feeds the quantiser memory
    // with the residual that would have produced them.
    void Conceal(LspVector& lsp);

private:
    void PushResidual(const LspVector& residual);

    // Quantised LSF residuals of the last four frames, the latest first.
    std::array<LspVector, 4> pastResiduals_;
    LspVector lastGoodLsf_;
    int lastGoodPredictor_ = 0;
};

} // namespace corvane::g729a
