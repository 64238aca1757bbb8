// Packs G.729 parameters into a 10-byte frame, for building test frames.
#pragma once

#include <array>
#include <cstdint>

#include "codecs/g729a/bitstream.h"

namespace corvane::g729a::test {

using Frame = std::array<std::uint8_t, kFrameBytes>;

inline Frame PackFrame(const FrameParameters& p) {
    Frame frame{};
    int position = 0;
    // Appends the low `width` bits of value, highest first, at a running bit position: position 10
    // lands in frame[1] under mask 0x20. Only ones are written, so the frame must start zeroed.
    auto put = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i, ++position) {
            if ((value >> i) & 1) frame[position / 8] |= static_cast<std::uint8_t>(0x80 >> (position % 8));
        }
    };
    // The widths add up to 80 bits, exactly one frame, and the order of these calls decides where
    // each field sits.
    put(p.lspFirst, 8);
    put(p.lspSecond, 10);
    put(p.subframe[0].pitch, 8);
    put(p.parity, 1);
    put(p.subframe[0].positions, 13);
    put(p.subframe[0].signs, 4);
    put(p.subframe[0].gains, 7);
    put(p.subframe[1].pitch, 5);
    put(p.subframe[1].positions, 13);
    put(p.subframe[1].signs, 4);
    put(p.subframe[1].gains, 7);
    return frame;
}

} // namespace corvane::g729a::test
