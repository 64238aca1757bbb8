#include "codecs/g7231/g7231.h"

#include <algorithm>
#include <new>

namespace corvane::g7231 {

// Placeholder until the decoder lands: silence.
class G7231Decoder {
public:
    virtual ~G7231Decoder() = default;
};

G7231Decoder* CreateG7231Decoder(std::uint8_t) { return new (std::nothrow) G7231Decoder(); }

bool DecodeG7231Frame(G7231Decoder* handle, std::span<const std::uint8_t, kSlotBytes>,
                      std::span<std::int16_t, kFrameSamples> output) {
    if (handle == nullptr) return false;
    std::fill(output.begin(), output.end(), std::int16_t{0});
    return true;
}

bool DestroyG7231Decoder(G7231Decoder* handle) {
    if (handle == nullptr) return false;
    delete handle;
    return true;
}

CAudioCode::CAudioCode() : handle_(CreateG7231Decoder(1)) {}
CAudioCode::~CAudioCode() { DestroyG7231Decoder(handle_); }

} // namespace corvane::g7231
