// G.729 Annex A decoder, floating-point form (ITU-T G.729 clause 4 with the
// Annex A simplifications, as in the Annex C floating-point reference).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace corvane::g729a {

inline constexpr std::size_t kFrameBytes = 10;   // one packed frame
inline constexpr std::size_t kFrameSamples = 80; // 10 ms at 8000 Hz

// Receives the decoder's diagnostic texts ("warning LSP Low \n", ...).
// The default hook writes them to standard output.
using DiagnosticHook = std::function<void(std::string_view)>;

class G729Decoder {
public:
    G729Decoder();

    // Restores every field of the decoder and its post-filter to the
    // initial state.
    void Reset();

    // Decodes one packed 10-byte frame into 80 samples. With badFrame set the
    // frame is concealed (G.729 clause 4.4) and its bits are not used.
    void DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                     std::span<std::int16_t, kFrameSamples> pcm, bool badFrame);

    void SetDiagnosticHook(DiagnosticHook hook);

private:
    DiagnosticHook hook_;
};

} // namespace corvane::g729a
