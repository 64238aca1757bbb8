// G.723.1 decoder entry points (with the Annex A silence decoding) and the
// holder that owns one decoder for the length of one recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane::g7231 {

inline constexpr std::size_t kSlotBytes = 20;     // one frame slot of a recording
inline constexpr std::size_t kFrameSamples = 240; // 30 ms at 8000 Hz

class G7231Decoder;

// Returns a decoder in its initial state, or null when it cannot be made.
// rateSelect picks the initial working rate (non-zero: 6.3 kbit/s); every
// active frame sets the rate from its own type field.
G7231Decoder* CreateG7231Decoder(std::uint8_t rateSelect);

// Decodes one frame from its 20-byte slot into 240 samples. False, with the
// output untouched, only for a null handle.
bool DecodeG7231Frame(G7231Decoder* handle, std::span<const std::uint8_t, kSlotBytes> frame,
                      std::span<std::int16_t, kFrameSamples> output);

// Destroys a decoder made by CreateG7231Decoder. False for a null handle.
bool DestroyG7231Decoder(G7231Decoder* handle);

// Owns one decoder, made with rate select 1, for the length of a recording.
class CAudioCode {
public:
    CAudioCode();
    virtual ~CAudioCode();
    CAudioCode(const CAudioCode&) = delete;
    CAudioCode& operator=(const CAudioCode&) = delete;

    G7231Decoder* Handle() const { return handle_; }

private:
    G7231Decoder* handle_;
};

} // namespace corvane::g7231
