// The public decoder over its state, and the order of the decoding steps of
// one frame.
#include "codecs/g729a/g729_decoder.h"

#include <algorithm>

#include "codecs/g729a/adaptive_codebook.h"
#include "codecs/g729a/decoder_state.h"
#include "codecs/g729a/lsp_to_lp.h"
#include "codecs/g729a/pcm_output.h"

namespace corvane::g729a {

namespace {

// LSPs assumed for the frame before the first one.
constexpr LspVector kInitialLsp = {0.9595, 0.8413, 0.6549, 0.4154, 0.1423, -0.1423, -0.4154, -0.6549, -0.8413, -0.9595};
constexpr double kSharpeningMin = 0.2;
constexpr double kSharpeningMax = 0.7945;
constexpr int kInitialFallbackLag = 60;

} // namespace

G729Decoder::G729Decoder() : state_(std::make_unique<DecoderState>()) {}
G729Decoder::~G729Decoder() = default;
G729Decoder::G729Decoder(const G729Decoder& other) : state_(std::make_unique<DecoderState>(*other.state_)) {}
G729Decoder& G729Decoder::operator=(const G729Decoder& other) {
    if (this != &other) state_ = std::make_unique<DecoderState>(*other.state_);
    return *this;
}
G729Decoder::G729Decoder(G729Decoder&&) noexcept = default;
G729Decoder& G729Decoder::operator=(G729Decoder&&) noexcept = default;

void G729Decoder::Reset() { state_->Reset(); }

void G729Decoder::DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<std::int16_t, kFrameSamples> pcm, bool erased) {
    state_->DecodeFrame(frame, pcm, erased);
}

void G729Decoder::SetDiagnosticHook(DiagnosticHook hook) { state_->SetDiagnosticHook(std::move(hook)); }

DecoderState::DecoderState() { Reset(); }

void DecoderState::Reset() {
    lspDecoder_.Reset();
    gainDecoder_.Reset();
    random_.Reset();
    postFilter_.Reset();
    excitation_.fill(0.0);
    speech_.fill(0.0);
    previousLsp_ = kInitialLsp;
    sharpening_ = kSharpeningMin;
    fallbackLag_ = kInitialFallbackLag;
}

int DecoderState::DecodeExcitation(std::size_t k, const FrameParameters& parameters, bool badFrame, bool pitchError,
                                   int firstLag) {
    const FrameParameters::Subframe& sub = parameters.subframe[k];
    const std::size_t start = kExcitationHistory + k * kSubframeSamples;

    // Pitch lag (clause 4.1.3): a lost lag repeats the last one, growing.
    PitchLag lag;
    if (k == 0 ? pitchError : badFrame) {
        lag = {fallbackLag_, 0};
        fallbackLag_ = std::min(fallbackLag_ + 1, kPitchLagMax);
    } else {
        lag = k == 0 ? DecodeFirstPitchLag(sub.pitch) : DecodeSecondPitchLag(sub.pitch, firstLag);
        fallbackLag_ = lag.integer;
    }
    AdaptiveCodebookVector(excitation_, start, lag, simdPath_);

    // Fixed codebook (clause 4.1.4), random for a lost frame, sharpened by
    // the pitch gain of the previous subframe.
    int positions = sub.positions;
    int signs = sub.signs;
    if (badFrame) {
        positions = random_.Next() & 0x1FFF;
        signs = random_.Next() & 0x000F;
    }
    std::array<double, kSubframeSamples> code;
    DecodeFixedCodebook(positions, signs, code);
    SharpenFixedCodebook(code, lag.integer, sharpening_);

    const SubframeGains gains = badFrame ? gainDecoder_.Conceal() : gainDecoder_.Decode(sub.gains, code);
    sharpening_ = std::clamp(gains.pitch, kSharpeningMin, kSharpeningMax);

    double* u = excitation_.data() + start;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) u[n] = gains.pitch * u[n] + gains.code * code[n];
    return lag.integer;
}

void DecoderState::DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                               std::span<std::int16_t, kFrameSamples> pcm, bool badFrame) {
    const FrameParameters parameters = UnpackFrame(frame);

    // LSPs (clause 4.1.1) and the LP filters of both subframes.
    LspVector lsp;
    if (badFrame) {
        lspDecoder_.Conceal(lsp);
    } else {
        const unsigned warnings = lspDecoder_.Decode(parameters.lspFirst, parameters.lspSecond, lsp);
        if (warnings & kLspWarningLow) Report(kLspLowWarning);
        if (warnings & kLspWarningHigh) Report(kLspHighWarning);
    }
    std::array<LpCoefficients, kSubframes> lpc;
    InterpolateLp(previousLsp_, lsp, lpc[0], lpc[1]);
    previousLsp_ = lsp;

    // Excitation and synthesis of each subframe, post-filtered as it comes:
    // each synthesis runs inside one of the post-filter's loops (see
    // G729PostFilter::BeginFrame), the second subframe's beside the first
    // subframe's short-term post-filter.
    const bool pitchError = badFrame || PitchParityError(parameters.subframe[0].pitch, parameters.parity);
    const std::span<const double, kFrameSamples> speech(speech_.data() + kLpOrder, kFrameSamples);

    std::array<double, kFrameSamples> output;
    if (stagedPostFilter_) {
        const int firstLag = DecodeExcitation(0, parameters, badFrame, pitchError, 0);
        postFilter_.BeginFrame(lpc, [&](std::size_t n) { SynthesizeSample(0, n, lpc[0]); });
        postFilter_.AnalyseSubframe(0, speech.first<kSubframeSamples>(), firstLag);

        const int secondLag = DecodeExcitation(1, parameters, badFrame, pitchError, firstLag);
        postFilter_.FilterFirstSubframe([&](std::size_t n) { SynthesizeSample(1, n, lpc[1]); });
        postFilter_.AnalyseSubframe(1, speech.last<kSubframeSamples>(), secondLag);

        postFilter_.FinishFrame(output);
    } else {
        std::array<int, kSubframes> lags{};
        for (std::size_t k = 0; k < kSubframes; ++k) {
            lags[k] = DecodeExcitation(k, parameters, badFrame, pitchError, lags[0]);
            for (std::size_t n = 0; n < kSubframeSamples; ++n) SynthesizeSample(k, n, lpc[k]);
        }
        std::copy(speech.begin(), speech.end(), output.begin());
        postFilter_.ProcessFrame(output, lpc, lags);
    }

    std::copy(excitation_.end() - kExcitationHistory, excitation_.end(), excitation_.begin());
    std::copy(speech_.end() - kLpOrder, speech_.end(), speech_.begin());
    ToPcm16(output, pcm);
}

} // namespace corvane::g729a
