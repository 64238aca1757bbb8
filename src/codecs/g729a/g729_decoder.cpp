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

void DecoderState::StartFrame(std::span<const std::uint8_t, kFrameBytes> frame, bool badFrame, FrameWork& work) {
    work.parameters = UnpackFrame(frame);
    work.badFrame = badFrame;

    // LSPs (clause 4.1.1) and the LP filters of both subframes.
    LspVector lsp;
    if (badFrame) {
        lspDecoder_.Conceal(lsp);
    } else {
        const unsigned warnings = lspDecoder_.Decode(work.parameters.lspFirst, work.parameters.lspSecond, lsp);
        if (warnings & kLspWarningLow) Report(kLspLowWarning);
        if (warnings & kLspWarningHigh) Report(kLspHighWarning);
    }
    InterpolateLp(previousLsp_, lsp, work.lpc[0], work.lpc[1]);
    previousLsp_ = lsp;
    work.pitchError = badFrame || PitchParityError(work.parameters.subframe[0].pitch, work.parameters.parity);
}

void DecoderState::EndFrame(const FrameWork& work, std::span<std::int16_t, kFrameSamples> pcm) {
    std::copy(excitation_.end() - kExcitationHistory, excitation_.end(), excitation_.begin());
    std::copy(speech_.end() - kLpOrder, speech_.end(), speech_.begin());
    ToPcm16(work.output, pcm);
}

// Excitation and synthesis of each subframe, post-filtered as it comes:
// each synthesis runs inside one of the post-filter's loops (see
// G729PostFilter::BeginFrame), the second subframe's beside the first
// subframe's short-term post-filter. With N decoders every loop runs all N
// decoders' steps, each decoder's in its own order.
template <std::size_t N>
void DecoderState::DecodeStaged(const std::array<DecoderState*, N>& decoders, const std::array<FrameWork*, N>& work) {
    std::array<G729PostFilter*, N> filters;
    std::array<const LpCoefficients*, N> lpc;
    std::array<double*, N> output;
    for (std::size_t f = 0; f < N; ++f) {
        filters[f] = &decoders[f]->postFilter_;
        lpc[f] = work[f]->lpc.data();
        output[f] = work[f]->output.data();
    }
    auto speech = [&](std::size_t f, std::size_t k) {
        return std::span<const double, kSubframeSamples>(
            decoders[f]->speech_.data() + kLpOrder + k * kSubframeSamples, kSubframeSamples);
    };
    auto decodeExcitation = [&](std::size_t f, std::size_t k) {
        FrameWork& w = *work[f];
        w.lags[k] = decoders[f]->DecodeExcitation(k, w.parameters, w.badFrame, w.pitchError, w.lags[0]);
    };

    for (std::size_t f = 0; f < N; ++f) decodeExcitation(f, 0);
    G729PostFilter::BeginFrames<N>(filters, lpc, [&](std::size_t n) {
        for (std::size_t f = 0; f < N; ++f) decoders[f]->SynthesizeSample(0, n, work[f]->lpc[0]);
    });
    for (std::size_t f = 0; f < N; ++f) filters[f]->AnalyseSubframe(0, speech(f, 0), work[f]->lags[0]);

    for (std::size_t f = 0; f < N; ++f) decodeExcitation(f, 1);
    G729PostFilter::FilterFirstSubframes<N>(filters, [&](std::size_t n) {
        for (std::size_t f = 0; f < N; ++f) decoders[f]->SynthesizeSample(1, n, work[f]->lpc[1]);
    });
    for (std::size_t f = 0; f < N; ++f) filters[f]->AnalyseSubframe(1, speech(f, 1), work[f]->lags[1]);

    G729PostFilter::FinishFrames<N>(filters, output);
}

void DecoderState::DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                               std::span<std::int16_t, kFrameSamples> pcm, bool badFrame) {
    FrameWork work;
    StartFrame(frame, badFrame, work);
    if (stagedPostFilter_) {
        DecodeStaged<1>({this}, {&work});
    } else {
        for (std::size_t k = 0; k < kSubframes; ++k) {
            work.lags[k] = DecodeExcitation(k, work.parameters, badFrame, work.pitchError, work.lags[0]);
            for (std::size_t n = 0; n < kSubframeSamples; ++n) SynthesizeSample(k, n, work.lpc[k]);
        }
        const std::span<const double, kFrameSamples> speech(speech_.data() + kLpOrder, kFrameSamples);
        std::copy(speech.begin(), speech.end(), work.output.begin());
        postFilter_.ProcessFrame(work.output, work.lpc, work.lags);
    }
    EndFrame(work, pcm);
}

void DecoderState::DecodeFramePair(DecoderState& first, const FrameSlot& firstFrame, DecoderState& second,
                                   const FrameSlot& secondFrame) {
    if (&first == &second || !first.stagedPostFilter_ || !second.stagedPostFilter_) {
        first.DecodeFrame(firstFrame.frame, firstFrame.pcm, firstFrame.erased);
        second.DecodeFrame(secondFrame.frame, secondFrame.pcm, secondFrame.erased);
        return;
    }
    FrameWork firstWork, secondWork;
    first.StartFrame(firstFrame.frame, firstFrame.erased, firstWork);
    second.StartFrame(secondFrame.frame, secondFrame.erased, secondWork);
    DecodeStaged<2>({&first, &second}, {&firstWork, &secondWork});
    first.EndFrame(firstWork, firstFrame.pcm);
    second.EndFrame(secondWork, secondFrame.pcm);
}

void G729Decoder::DecodeFramePair(G729Decoder& first, const FrameSlot& firstFrame, G729Decoder& second,
                                  const FrameSlot& secondFrame) {
    DecoderState::DecodeFramePair(*first.state_, firstFrame, *second.state_, secondFrame);
}

} // namespace corvane::g729a
