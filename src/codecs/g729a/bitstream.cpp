/*
 * Cuts a packed frame into its parameters with one forward-moving bit cursor, so the order and
 * widths of the reads are themselves the frame layout.
 */
#include "bitstream.h"

namespace corvane::g729a {

namespace {

// Reads big-endian bit fields from a frame.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t, kFrameBytes> frame) : frame_(frame) {}

    int Read(int width) {
        int value = 0;
        for (int i = 0; i < width; ++i, ++position_) {
            // Position 10, for example, is byte 1 shifted right by 5.
            const int bit = (frame_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
            value = (value << 1) | bit;
        }
        return value;
    }

private:
    std::span<const std::uint8_t, kFrameBytes> frame_;
    std::size_t position_ = 0;
};

} // namespace

FrameParameters UnpackFrame(std::span<const std::uint8_t, kFrameBytes> frame) {
    BitReader reader(frame);
    FrameParameters p;
    // Reordering or resizing any read shifts every later field; the widths sum to 18 + 33 + 29 =
    // 80 bits.
    p.lspFirst = reader.Read(8);
    p.lspSecond = reader.Read(10);
    p.subframe[0].pitch = reader.Read(8);
    p.parity = reader.Read(1);
    p.subframe[0].positions = reader.Read(13);
    p.subframe[0].signs = reader.Read(4);
    p.subframe[0].gains = reader.Read(7);
    // Five bits suffice for a lag coded relative to subframe 1's, and no parity bit follows.
    p.subframe[1].pitch = reader.Read(5);
    p.subframe[1].positions = reader.Read(13);
    p.subframe[1].signs = reader.Read(4);
    p.subframe[1].gains = reader.Read(7);
    return p;
}

} // namespace corvane::g729a
