#include "fixed_codebook.h"

#include <algorithm>

namespace corvane::g729a {

CodeSupport DecodeFixedCodebook(int positions, int signs, SubframeVector code) {
    // Tracks of Table 7: pulse k on positions 5m + k, the fourth pulse on
    // 5m + 3 or 5m + 4.
    const int position[4] = {
        5 * (positions & 7),
        5 * ((positions >> 3) & 7) + 1,
        5 * ((positions >> 6) & 7) + 2,
        5 * ((positions >> 10) & 7) + 3 + ((positions >> 9) & 1),
    };
    std::fill(code.begin(), code.end(), 0.0);
    CodeSupport support = 0;
    for (int k = 0; k < 4; ++k) {
        code[static_cast<std::size_t>(position[k])] = ((signs >> k) & 1) ? 1.0 : -1.0;
        support |= CodeSupport{1} << position[k];
    }
    return support;
}

void SharpenFixedCodebook(SubframeVector code, int lag, double beta) {
    if (lag <= 0) return;
    for (std::size_t n = static_cast<std::size_t>(lag); n < code.size(); ++n)
        code[n] += beta * code[n - static_cast<std::size_t>(lag)];
}

CodeSupport SharpenedSupport(CodeSupport pulses, int lag) {
    if (lag <= 0) return pulses;
    CodeSupport support = pulses;
    for (int shift = lag; shift < static_cast<int>(kSubframeSamples); shift += lag) support |= pulses << shift;
    return support & kWholeSubframe;
}

} // namespace corvane::g729a
