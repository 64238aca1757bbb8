// G.729 Annex A decoder, floating-point form (ITU-T G.729 clause 4 with the
// Annex A simplifications, as in the Annex C floating-point reference).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "codecs/g729a/bitstream.h"
#include "codecs/g729a/filters.h"
#include "codecs/g729a/fixed_codebook.h"
#include "codecs/g729a/g729_constants.h"
#include "codecs/g729a/gain_decoder.h"
#include "codecs/g729a/lsp_decoder.h"
#include "codecs/g729a/post_filter.h"

namespace corvane::g729a {

// Receives the decoder's diagnostic texts ("warning LSP Low \n", ...).
// The default hook writes them to standard output.
using DiagnosticHook = std::function<void(std::string_view)>;

inline constexpr std::string_view kLspLowWarning = "warning LSP Low \n";
inline constexpr std::string_view kLspHighWarning = "warning LSP High \n";

// One decoder holds the whole history of one stream; decoders are
// independent of each other and may run on different threads.
class G729Decoder {
public:
    G729Decoder();

    // Restores every field of the decoder and its post-filter to the
    // initial state. The diagnostic hook is kept.
    void Reset();

    // Decodes one packed 10-byte frame into 80 samples. With badFrame set the
    // frame is concealed (G.729 clause 4.4) and its bits are not used.
    void DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame, std::span<std::int16_t, kFrameSamples> pcm,
                     bool badFrame);

    // An empty hook restores the default (standard output).
    void SetDiagnosticHook(DiagnosticHook hook);

private:
    void Report(std::string_view text) const;
    // Pitch lag, adaptive and fixed codebooks and gains of subframe k: its 40
    // excitation samples. Returns the integer pitch lag; subframe 2's is
    // coded relative to firstLag, subframe 1's.
    int DecodeExcitation(std::size_t k, const FrameParameters& parameters, bool badFrame, bool pitchError,
                         int firstLag);
    // Sample n of subframe k through the LP synthesis filter (clause 4.1.6).
    void SynthesizeSample(std::size_t k, std::size_t n, const LpCoefficients& a) {
        double* out = speech_.data() + kLpOrder + k * kSubframeSamples + n;
        *out = g729a::SynthesisStep(a, excitation_[kExcitationHistory + k * kSubframeSamples + n], out);
    }

    DiagnosticHook hook_;

    LspDecoder lspDecoder_;
    GainDecoder gainDecoder_;
    RandomGenerator random_;
    G729PostFilter postFilter_;

    // Past excitation, then the frame being decoded.
    std::array<double, kExcitationHistory + kFrameSamples> excitation_;
    // Last ten reconstructed samples (synthesis filter memory), then the frame.
    std::array<double, kLpOrder + kFrameSamples> speech_;
    LspVector previousLsp_; // LSPs of the previous frame, cosine domain
    double sharpening_ = 0; // pitch sharpening factor beta
    int fallbackLag_ = 0;   // integer lag used for erased frames and parity errors
};

} // namespace corvane::g729a
