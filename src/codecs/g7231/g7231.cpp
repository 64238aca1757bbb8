// Entry points of the G.723.1 decoder and the per-recording holder.
#include "codecs/g7231/g7231.h"

#include <new>

#include "codecs/g7231/g7231_decoder.h"

namespace corvane::g7231 {

// Wraps the decoder's life cycle in plain functions: creation allocates and then resets,
// destruction deletes, and a null handle is answered with false instead of being dereferenced. The
// holder goes through the same create and destroy functions, so after a failed allocation it
// simply carries a null handle.
G7231Decoder* CreateG7231Decoder(std::uint8_t rateSelect) {
    auto* decoder = new (std::nothrow)
        G7231Decoder(rateSelect != 0 ? G7231Decoder::kRate63 : G7231Decoder::kRate53);
    if (decoder == nullptr) return nullptr;
    decoder->Reset();
    return decoder;
}

bool DecodeG7231Frame(G7231Decoder* handle, std::span<const std::uint8_t, kSlotBytes> frame,
                      std::span<std::int16_t, kFrameSamples> output) {
    if (handle == nullptr) return false;
    return handle->DecodeFrame(output, frame);
}

bool DestroyG7231Decoder(G7231Decoder* handle) {
    if (handle == nullptr) return false;
    delete handle;
    return true;
}

CAudioCode::CAudioCode() : handle_(CreateG7231Decoder(1)) {}
CAudioCode::~CAudioCode() { DestroyG7231Decoder(handle_); }

} // namespace corvane::g7231
