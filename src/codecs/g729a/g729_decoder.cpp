// The public decoder over its state, and the order of the decoding steps of
// one frame.
#include "codecs/g729a/g729_decoder.h"

#include <algorithm>

#include "adaptive_codebook.h"
#include "decoder_pairs.h"
#include "decoder_lanes.h"
#include "decoder_state.h"
#include "lsp_to_lp.h"
#include "pcm_output.h"
#include "codecs/run_groups.h"

namespace corvane::g729a {

namespace {

// LSPs assumed for the frame before the first one.
constexpr LspVector kInitialLsp = {0.9595, 0.8413, 0.6549, 0.4154, 0.1423, -0.1423, -0.4154, -0.6549, -0.8413, -0.9595};
// Bounds of the pitch gain when it is reused as sharpening factor; the lower one also serves the
// first subframe, which has no gain before it.
constexpr double kSharpeningMin = 0.2;
constexpr double kSharpeningMax = 0.7945;
// Lag used when the very first frame is lost or fails its pitch parity check.
constexpr int kInitialFallbackLag = 60;

} // namespace

G729Decoder::G729Decoder() : state_(std::make_unique<DecoderState>()) {}
G729Decoder::~G729Decoder() = default;
// Copies the whole state, so both decoders can go on from the same point in the stream
// independently. The source must still own a state, that is, not be moved from.
G729Decoder::G729Decoder(const G729Decoder& other) : state_(std::make_unique<DecoderState>(*other.state_)) {}
G729Decoder& G729Decoder::operator=(const G729Decoder& other) {
    // The new copy is complete before the old state is released, so a failed allocation leaves
    // this decoder as it was.
    if (this != &other) state_ = std::make_unique<DecoderState>(*other.state_);
    return *this;
}
G729Decoder::G729Decoder(G729Decoder&&) noexcept = default;
// Moving hands over the pointer and leaves the source without a state: it may then be destroyed or
// assigned to, but not decode or be copied.
G729Decoder& G729Decoder::operator=(G729Decoder&&) noexcept = default;

void G729Decoder::Reset() { state_->Reset(); }

void G729Decoder::DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<std::int16_t, kFrameSamples> pcm, bool erased) {
    state_->DecodeFrame(frame, pcm, erased);
}

void G729Decoder::SetDiagnosticHook(DiagnosticHook hook) { state_->SetDiagnosticHook(std::move(hook)); }

DecoderState::DecoderState() { Reset(); }

// Returns the signal history, predictors and random seed to their starting values. simdPath_ and
// stagedPostFilter_ are not touched here, so the chosen code path survives a reset.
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
    const CodeSupport pulses = DecodeFixedCodebook(positions, signs, code);
    SharpenFixedCodebook(code, lag.integer, sharpening_);

    const SubframeGains gains = badFrame ? gainDecoder_.Conceal()
                                         : gainDecoder_.Decode(sub.gains, code, SharpenedSupport(pulses, lag.integer));
    sharpening_ = std::clamp(gains.pitch, kSharpeningMin, kSharpeningMax);

    double* u = excitation_.data() + start;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) u[n] = gains.pitch * u[n] + gains.code * code[n];
    return lag.integer;
}

// Does the work that precedes any excitation: parameters, LP filters and the pitch error flag. It
// advances the LSP history, so it must run exactly once per frame and in stream order.
void DecoderState::StartFrame(std::span<const std::uint8_t, kFrameBytes> frame, bool badFrame, FrameWork& work) {
    work.parameters = UnpackFrame(frame);
    work.badFrame = badFrame;

    // LSPs (clause 4.1.1) and the LP filters of both subframes.
    LspVector lsp;
    if (badFrame) {
        // Concealment still yields a full LSP vector, so the interpolation below is the same for
        // good and lost frames.
        lspDecoder_.Conceal(lsp);
    } else {
        const unsigned warnings = lspDecoder_.Decode(work.parameters.lspFirst, work.parameters.lspSecond, lsp);
        if (warnings & kLspWarningLow) Report(kLspLowWarning);
        if (warnings & kLspWarningHigh) Report(kLspHighWarning);
    }
    InterpolateLp(previousLsp_, lsp, work.lpc[0], work.lpc[1]);
    // Replaced only after the interpolation, which needs the LSPs of both the previous and the
    // current frame.
    previousLsp_ = lsp;
    // A lost frame counts as a pitch error as well, so DecodeExcitation can test this flag alone
    // for k = 0.
    work.pitchError = badFrame || PitchParityError(work.parameters.subframe[0].pitch, work.parameters.parity);
}

void DecoderState::ShiftHistories() {
    // The history of 143 + 10 + 1 = 154 samples is longer than the 80-sample frame, so source and
    // target overlap. Copying forwards is correct because the target begins first. Both subframes
    // must be decoded by now, as the next frame overwrites the same places.
    std::copy(excitation_.end() - kExcitationHistory, excitation_.end(), excitation_.begin());
    std::copy(speech_.end() - kLpOrder, speech_.end(), speech_.begin());
}

// Excitation and synthesis of each subframe, post-filtered as it comes:
// each synthesis runs inside one of the post-filter's loops (see
// G729PostFilter::BeginFrame), the second subframe's beside the first
// subframe's short-term post-filter. With N decoders every loop runs all N
// decoders' steps, each decoder's in its own order. With kFinishPrevious,
// the finish of each decoder's previous frame (`previous`) runs inside the
// same two loops: its subframe 2 short-term filter and subframe 1 gain
// control beside the first synthesis, its subframe 2 gain control beside
// the second. The frame's own finish is left to the caller.
template <std::size_t N, bool kFinishPrevious>
void DecoderState::DecodeStaged(const std::array<DecoderState*, N>& decoders, const std::array<FrameWork*, N>& work,
                                std::array<G729PostFilter::FrameFinish, N>* previous) {
    std::array<G729PostFilter*, N> filters;
    std::array<const LpCoefficients*, N> lpc;
    for (std::size_t f = 0; f < N; ++f) {
        filters[f] = &decoders[f]->postFilter_;
        lpc[f] = work[f]->lpc.data();
    }
    // Subframe k of decoder f's speech after the ten samples before it.
    auto speech = [&](std::size_t f, std::size_t k) {
        return std::span<const double, kLpOrder + kSubframeSamples>(decoders[f]->speech_.data() + k * kSubframeSamples,
                                                                    kLpOrder + kSubframeSamples);
    };
    auto decodeExcitation = [&](std::size_t f, std::size_t k) {
        FrameWork& w = *work[f];
        w.lags[k] = decoders[f]->DecodeExcitation(k, w.parameters, w.badFrame, w.pitchError, w.lags[0]);
    };

    std::array<double, N> newest; // each decoder's last synthesised sample
    // Each subframe's energy, summed as its samples come (AnalyseSubframe's
    // sum, in its order).
    std::array<double, N> energy{};
    for (std::size_t f = 0; f < N; ++f) {
        decodeExcitation(f, 0);
        newest[f] = decoders[f]->LastSynthesized();
    }
    G729PostFilter::BeginFrames<N>(filters, lpc, [&](std::size_t n) {
        for (std::size_t f = 0; f < N; ++f) {
            decoders[f]->SynthesizeSample(0, n, work[f]->lpc[0], newest[f]);
            energy[f] += newest[f] * newest[f];
            if constexpr (kFinishPrevious) (*previous)[f].ShortTermStep(n);
        }
    });
    if constexpr (kFinishPrevious) {
        for (std::size_t f = 0; f < N; ++f) (*previous)[f].Middle();
    }
    for (std::size_t f = 0; f < N; ++f) {
        filters[f]->AnalyseSubframe(0, speech(f, 0), work[f]->lags[0], energy[f]);
        energy[f] = 0.0;
    }

    for (std::size_t f = 0; f < N; ++f) decodeExcitation(f, 1);
    G729PostFilter::FilterFirstSubframes<N>(filters, [&](std::size_t n) {
        for (std::size_t f = 0; f < N; ++f) {
            decoders[f]->SynthesizeSample(1, n, work[f]->lpc[1], newest[f]);
            energy[f] += newest[f] * newest[f];
            if constexpr (kFinishPrevious) (*previous)[f].TailStep(n);
        }
    });
    if constexpr (kFinishPrevious) {
        for (std::size_t f = 0; f < N; ++f) (*previous)[f].End();
    }
    for (std::size_t f = 0; f < N; ++f) filters[f]->AnalyseSubframe(1, speech(f, 1), work[f]->lags[1], energy[f]);
}

// Decodes one frame, either with synthesis and post-filter interleaved or one after the other.
// Both ways take the same steps up to the excitation and meet again at the history shift.
void DecoderState::DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                               std::span<std::int16_t, kFrameSamples> pcm, bool badFrame) {
    FrameWork work;
    StartFrame(frame, badFrame, work);
    if (stagedPostFilter_) {
        DecodeStaged<1, false>({this}, {&work}, nullptr);
        G729PostFilter::FinishFrames<1>({&postFilter_}, {work.output.data()});
    } else {
        double newest = LastSynthesized();
        for (std::size_t k = 0; k < kSubframes; ++k) {
            work.lags[k] = DecodeExcitation(k, work.parameters, badFrame, work.pitchError, work.lags[0]);
            for (std::size_t n = 0; n < kSubframeSamples; ++n) SynthesizeSample(k, n, work.lpc[k], newest);
        }
        const std::span<const double, kFrameSamples> speech(speech_.data() + kLpOrder, kFrameSamples);
        // The post-filter works on a copy because speech_ must keep the unfiltered samples: its
        // last ten are the synthesis memory of the next frame.
        std::copy(speech.begin(), speech.end(), work.output.begin());
        postFilter_.ProcessFrame(work.output, work.lpc, work.lags);
    }
    ShiftHistories();
    ToPcm16(work.output, pcm);
}

void DecoderState::DecodeFramePair(DecoderState& first, const FrameSlot& firstFrame, DecoderState& second,
                                   const FrameSlot& secondFrame) {
    // Two frames of the same decoder depend on each other and share its buffers, so they are
    // decoded in turn, the first slot first. The same path serves decoders without the staged
    // post-filter.
    if (&first == &second || !first.stagedPostFilter_ || !second.stagedPostFilter_) {
        first.DecodeFrame(firstFrame.frame, firstFrame.pcm, firstFrame.erased);
        second.DecodeFrame(secondFrame.frame, secondFrame.pcm, secondFrame.erased);
        return;
    }
    FrameWork firstWork, secondWork;
    first.StartFrame(firstFrame.frame, firstFrame.erased, firstWork);
    second.StartFrame(secondFrame.frame, secondFrame.erased, secondWork);
    DecodeStaged<2, false>({&first, &second}, {&firstWork, &secondWork}, nullptr);
    G729PostFilter::FinishFrames<2>({&first.postFilter_, &second.postFilter_},
                                    {firstWork.output.data(), secondWork.output.data()});
    first.ShiftHistories();
    second.ShiftHistories();
    ToPcm16(firstWork.output, firstFrame.pcm);
    ToPcm16(secondWork.output, secondFrame.pcm);
}

// Frames 0..count-1 of each run, every frame after the first decoded with
// the finish of the frame before it inside its loops; the last frame's
// finish closes the call, so that the decoders are left as DecodeFrame
// leaves them.
template <std::size_t N>
void DecoderState::DecodeRunsStaged(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs,
                                    std::size_t count) {
#if CORVANE_HAVE_AVX2_PATH
    const bool avx2 = std::all_of(decoders.begin(), decoders.end(),
                                  [](const DecoderState* d) { return d->simdPath_ == codecs::SimdPath::kAvx2; });
    if (avx2) return DecodeRunsStagedAvx2<N>(decoders, runs, count);
#endif
    DecodeRunsStagedOn<N>(decoders, runs, count);
}

#if CORVANE_HAVE_AVX2_PATH
template <std::size_t N>
CORVANE_TARGET_AVX2 void DecoderState::DecodeRunsStagedAvx2(const std::array<DecoderState*, N>& decoders,
                                                            const std::array<FrameRun, N>& runs, std::size_t count) {
    DecodeRunsStagedOn<N>(decoders, runs, count);
}
#endif

template <std::size_t N>
void DecoderState::DecodeRunsStagedOn(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs,
                                      std::size_t count) {
    if (count == 0) return;
    std::array<std::array<FrameWork, 2>, N> work; // frame i in work[f][i % 2]
    std::array<G729PostFilter*, N> filters;
    for (std::size_t f = 0; f < N; ++f) filters[f] = &decoders[f]->postFilter_;
    auto output = [&](std::size_t f, std::size_t i) { return work[f][i % 2].output.data(); };
    auto writePcm = [&](std::size_t f, std::size_t i) {
        ToPcm16(work[f][i % 2].output, runs[f].pcm.subspan(i * kFrameSamples, kFrameSamples));
    };

    for (std::size_t i = 0; i < count; ++i) {
        std::array<FrameWork*, N> current;
        for (std::size_t f = 0; f < N; ++f) {
            current[f] = &work[f][i % 2];
            const bool erased = !runs[f].erased.empty() && runs[f].erased[i];
            decoders[f]->StartFrame(runs[f].frames.subspan(i * kFrameBytes).template first<kFrameBytes>(), erased,
                                    *current[f]);
        }
        if (i == 0) {
            DecodeStaged<N, false>(decoders, current, nullptr);
        } else {
            std::array<G729PostFilter::FrameFinish, N> previous = [&]<std::size_t... f>(std::index_sequence<f...>) {
                return std::array<G729PostFilter::FrameFinish, N>{
                    G729PostFilter::FrameFinish(*filters[f], output(f, i - 1))...};
            }(std::make_index_sequence<N>());
            DecodeStaged<N, true>(decoders, current, &previous);
            for (std::size_t f = 0; f < N; ++f) writePcm(f, i - 1);
        }
        for (std::size_t f = 0; f < N; ++f) decoders[f]->ShiftHistories();
    }
    std::array<double*, N> last;
    for (std::size_t f = 0; f < N; ++f) last[f] = output(f, count - 1);
    G729PostFilter::FinishFrames<N>(filters, last);
    for (std::size_t f = 0; f < N; ++f) writePcm(f, count - 1);
}

template <std::size_t N>
void DecoderState::DecodeRuns(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs) {
    // The callbacks supply the test for decoders that cannot run staged, the joint decoding of all
    // N runs over count frames, and the decoding of what remains of a single run.
    codecs::DecodeRuns<kFrameBytes, kFrameSamples>(
        decoders, runs, [](const DecoderState& d) { return !d.stagedPostFilter_; },
        [&](std::size_t count) {
            // Groups of two and four go to DecoderLanes; one or three decoders use the interleaved
            // scalar loops above.
            if constexpr (N == 2 || N == 4) {
                DecoderLanes::DecodeRuns<N>(decoders, runs, count);
            } else {
                DecodeRunsStaged<N>(decoders, runs, count);
            }
        },
        [&](std::size_t f, const FrameRun& rest, std::size_t count) {
            DecodeRunsStaged<1>({decoders[f]}, {rest}, count);
        });
}

// The template body is in this source file, so code elsewhere can link only to the group sizes
// instantiated here.
template void DecoderState::DecodeRuns<1>(const std::array<DecoderState*, 1>&, const std::array<FrameRun, 1>&);
template void DecoderState::DecodeRuns<2>(const std::array<DecoderState*, 2>&, const std::array<FrameRun, 2>&);
template void DecoderState::DecodeRuns<3>(const std::array<DecoderState*, 3>&, const std::array<FrameRun, 3>&);
template void DecoderState::DecodeRuns<4>(const std::array<DecoderState*, 4>&, const std::array<FrameRun, 4>&);

void G729Decoder::DecodeFrames(std::span<const std::uint8_t> frames, std::span<std::int16_t> pcm,
                               std::span<const bool> erased) {
    DecoderState::DecodeRuns<1>({state_.get()}, {FrameRun{frames, pcm, erased}});
}

void DecoderPairs::DecodeFramePairs(G729Decoder& first, const FrameRun& firstRun, G729Decoder& second,
                                    const FrameRun& secondRun) {
    DecoderState::DecodeRuns<2>({first.state_.get(), second.state_.get()}, {firstRun, secondRun});
}

// Entry i of runs belongs to entry i of decoders. The pointers are dereferenced unchecked, so they
// must be non-null and their decoders not moved from.
void G729Decoder::DecodeFrameGroup(std::span<G729Decoder* const> decoders, std::span<const FrameRun> runs) {
    codecs::InGroupsOfFour(decoders, runs, [](const auto& group, const auto& groupRuns) {
        // The group size is part of the array type, which lets DecodeRuns deduce N at compile
        // time.
        std::array<DecoderState*, std::tuple_size_v<std::decay_t<decltype(group)>>> states;
        for (std::size_t i = 0; i < states.size(); ++i) states[i] = group[i]->state_.get();
        DecoderState::DecodeRuns(states, groupRuns);
    });
}

void DecoderPairs::DecodeFramePair(G729Decoder& first, const FrameSlot& firstFrame, G729Decoder& second,
                                   const FrameSlot& secondFrame) {
    DecoderState::DecodeFramePair(*first.state_, firstFrame, *second.state_, secondFrame);
}

} // namespace corvane::g729a
