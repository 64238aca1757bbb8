// Conversion of the decoder's output to 16-bit samples.
#pragma once

#include <cstdint>

namespace corvane::g729a {

// Rounds half away from zero and saturates to the 16-bit range.
constexpr std::int16_t ToPcm16(double x) {
    double y = x >= 0.0 ? x + 0.5 : x - 0.5;
    if (y > 32767.0) y = 32767.0;
    if (y < -32768.0) y = -32768.0;
    return static_cast<std::int16_t>(y);
}

} // namespace corvane::g729a
