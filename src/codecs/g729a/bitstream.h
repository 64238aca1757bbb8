// Unpacking of the 80-bit G.729 frame (G.729 clause 4.1, Table 8).
#pragma once

#include <cstdint>
#include <span>

#include "g729_constants.h"

namespace corvane::g729a {

// The transmitted parameters of one frame. Fields sent next to each other and
// always used together are kept joined, as the bit allocation table lists them.
struct FrameParameters {
    int lspFirst = 0;  // L0 (top bit) and L1: 8 bits
    int lspSecond = 0; // L2 (upper five bits) and L3: 10 bits
    struct Subframe {
        int pitch = 0;     // P1 (8 bits) or P2 (5 bits)
        int positions = 0; // C: 13 bits
        int signs = 0;     // S: 4 bits
        int gains = 0;     // GA (upper three bits) and GB: 7 bits
    };
    int parity = 0; // P0
    Subframe subframe[kSubframes];
};

// Reads the parameters from a packed frame: stream bit n is bit 7 - n % 8 of
// byte n / 8, each parameter most significant bit first.
FrameParameters UnpackFrame(std::span<const std::uint8_t, kFrameBytes> frame);

} // namespace corvane::g729a
