// Conversion of the decoder's output to 16-bit samples.
#pragma once

#include <algorithm>
#include <cstdint>

namespace corvane::g729a {

// Rounds half away from zero and saturates to the 16-bit range. Written
// without branches: output signs are random, and the clamps compile to
// min/max.
constexpr std::int16_t ToPcm16(double x) {
    double y = x + (x >= 0.0 ? 0.5 : -0.5);
    y = std::min(y, 32767.0);
    y = std::max(y, -32768.0);
    return static_cast<std::int16_t>(y);
}

} // namespace corvane::g729a
