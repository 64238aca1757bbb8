// G.723.1 decoder (both rates, with the Annex A silence decoding) in the
// ITU-T fixed-point arithmetic with the post-filter on: its output is sample
// for sample that of the ITU-T reference decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace corvane::g7231 {

inline constexpr std::size_t kSlotBytes = 20;     // one frame slot of a recording
inline constexpr std::size_t kFrameSamples = 240; // 30 ms at 8000 Hz

class DecoderState;

// One decoder holds the whole history of one stream; decoders are
// independent of each other and may run on different threads. Copies are
// independent decoders with the same history.
class G7231Decoder {
public:
    G7231Decoder();
    ~G7231Decoder();
    G7231Decoder(const G7231Decoder& other);
    G7231Decoder& operator=(const G7231Decoder& other);
    G7231Decoder(G7231Decoder&&) noexcept;
    G7231Decoder& operator=(G7231Decoder&&) noexcept;

    // Restores the initial state of a stream.
    void Reset();

    // Decodes one frame from its 20-byte slot into 240 samples (a 6.3 kbit/s
    // frame's last four bytes, which the slot cannot hold, read as zero).
    // With `erased` set the frame is concealed as lost and its bits are not
    // read; a frame with an invalid code is concealed the same way.
    void DecodeFrame(std::span<const std::uint8_t, kSlotBytes> frame, std::span<std::int16_t, kFrameSamples> pcm,
                     bool erased);

private:
    std::unique_ptr<DecoderState> state_;
};

} // namespace corvane::g7231
