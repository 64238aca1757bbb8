// Frame sequencing, bit-stream unpacking, active-frame decoding with erasure
// concealment, and the LPC synthesis filter (ITU-T G.723.1 clauses 3 and 4,
// Annex A for the frame types); the public decoder over its state.
#include "codecs/g7231/g7231_decoder.h"

#include "decoder_state.h"

#include <algorithm>
#include <cstring>

#include "exact_sums.h"
#include "tables.h"
#include "codecs/run_groups.h"

namespace corvane::g7231 {

namespace {

// The packed frame as a bit string, bit k = bit (k mod 8) of byte (k div 8).
// The bytes given are copied (at most a 6.3 kbit/s frame's 24); bits past
// them read as zero: from a 20-byte slot, the last four bytes of a 6.3 kbit/s
// frame (bits 160 to 191), which a slot cannot hold.
class FrameBits {
public:
    explicit FrameBits(std::span<const std::uint8_t> frame) {
        std::memcpy(bytes_.data(), frame.data(), std::min(frame.size(), kLargestFrameBytes));
    }

    // `count` (at most 24) bits starting at bit `first`, first bit least significant.
    std::int32_t Field(int first, int count) const {
        std::uint32_t window = 0;
        // The four-byte window covers the largest field, since a shift of up to 7 plus 24 bits
        // stays within 32. Field(35, 7) loads bytes 4 to 7, shifts by 3 and masks with 0x7f. The
        // copy also avoids an unaligned read.
        std::memcpy(&window, bytes_.data() + (first >> 3), sizeof window);
        window = LittleEndian(window);
        return static_cast<std::int32_t>((window >> (first & 7)) & ((1u << count) - 1u));
    }

private:
    static std::uint32_t LittleEndian(std::uint32_t v) {
        if constexpr (std::endian::native == std::endian::big) {
            return ((v & 0xffu) << 24) | ((v & 0xff00u) << 8) | ((v >> 8) & 0xff00u) | (v >> 24);
        }
        return v;
    }

    // 24 bits of a 6.3 kbit/s frame, plus room for a 4-byte window at the end.
    std::array<std::uint8_t, 28> bytes_{};
};

// Lag codes 0 to 123 give lags 18 to 141; the remaining 7-bit values, 124 to 127, turn the frame
// into an erasure.
constexpr int kMaxLagCode = 123;
constexpr std::int16_t kPitchMin = 18;
// Radix of the combined gain field, which holds adaptive index * 24 + fixed index.
constexpr std::int16_t kGainLevels = 24;
constexpr std::int16_t kErasureLimit = 3;

} // namespace

G7231Decoder::G7231Decoder() : state_(std::make_unique<DecoderState>()) {}
// Defined where DecoderState is complete, because destroying the owned state requires the full
// type.
G7231Decoder::~G7231Decoder() = default;
G7231Decoder::G7231Decoder(const G7231Decoder& other) : state_(std::make_unique<DecoderState>(*other.state_)) {}
G7231Decoder& G7231Decoder::operator=(const G7231Decoder& other) {
    // The copy is built before the old state is released, so a failed allocation leaves this
    // decoder as it was.
    if (this != &other) state_ = std::make_unique<DecoderState>(*other.state_);
    return *this;
}
// A moved-from decoder has no state left: it may be destroyed or assigned to, but resetting it,
// decoding with it or copying from it would dereference null.
G7231Decoder::G7231Decoder(G7231Decoder&&) noexcept = default;
G7231Decoder& G7231Decoder::operator=(G7231Decoder&&) noexcept = default;

void G7231Decoder::Reset() { state_->Reset(); }

void G7231Decoder::DecodeFrame(std::span<const std::uint8_t, kSlotBytes> frame,
                               std::span<std::int16_t, kFrameSamples> pcm, bool erased) {
    state_->DecodeFrame(frame, pcm, erased);
}

void G7231Decoder::DecodePackedFrame(std::span<const std::uint8_t> frame, std::span<std::int16_t, kFrameSamples> pcm) {
    state_->DecodeFrame(frame.first(PackedFrameBytes(frame.front())), pcm, false);
}

void G7231Decoder::DecodeFrames(std::span<const std::uint8_t> slots, std::span<std::int16_t> pcm,
                                std::span<const bool> erased) {
    DecoderState::DecodeRuns<1>({state_.get()}, {FrameRun{slots, pcm, erased}});
}

void G7231Decoder::DecodeFrameGroup(std::span<G7231Decoder* const> decoders, std::span<const FrameRun> runs) {
    codecs::InGroupsOfFour(decoders, runs, [](const auto& group, const auto& groupRuns) {
        // The array size follows the group size, so a group smaller than four picks the matching
        // DecodeRuns instantiation. States keep the order of the group, because states[i] is
        // paired with groupRuns[i].
        std::array<DecoderState*, std::tuple_size_v<std::decay_t<decltype(group)>>> states;
        for (std::size_t i = 0; i < states.size(); ++i) states[i] = group[i]->state_.get();
        DecoderState::DecodeRuns(states, groupRuns);
    });
}

void DecoderState::Reset() {
    workingRate_ = kRate63;
    erasureCount_ = 0;
    interpolationGain_ = 0;
    interpolationLag_ = 0;
    concealmentSeed_ = 0;
    reflectionMemory_ = 0;
    scalingGain_ = 4096;
    // The first frame interpolates its LSPs from this vector, as there is no earlier frame to
    // start from.
    std::copy(tables::kLspDc.begin(), tables::kLspDc.end(), previousLsp_.begin());
    previousExcitation_.fill(0);
    synthesisMemory_.fill(0);
    postFilterZeroMemory_.fill(0);
    postFilterPoleMemory_.fill(0);

    noiseGain_ = 0;
    // Starting as active sends an erased first frame to concealment. With the interpolation lag
    // and gain both zero, that takes the unvoiced branch and yields a zero excitation.
    previousFrameType_ = kActive;
    std::copy(tables::kLspDc.begin(), tables::kLspDc.end(), sidLsp_.begin());
    sidGain_ = 0;
    noiseSeed_ = kNoiseSeedStart;
}

void DecoderState::DecodeFrame(std::span<const std::uint8_t> frame,
                               std::span<std::int16_t, kFrameSamples> output, bool erased) {
    FrameBuffer samples;
    LpcSet lpc;
    StartFrame(frame, erased, samples, lpc);
    for (int s = 0; s < kSubframes; ++s) {
        std::int16_t* subframe = samples.data() + s * kSubframeLength;
        const std::int16_t* coefficients = lpc.data() + s * kLpcOrder;
        Synthesize(subframe, coefficients);
        const std::int32_t energy = FormantPostFilter(subframe, coefficients);
        ScaleGain(subframe, energy);
    }
    std::copy(samples.begin(), samples.end(), output.begin());
}

template <std::size_t N>
void DecoderState::DecodeRuns(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs) {
    codecs::DecodeRuns<kSlotBytes, kFrameSamples>(
        decoders, runs, [](const DecoderState& d) { return !d.directSums_; },
        [&](std::size_t count) { DecodeInLanes<N>(decoders, runs, count); },
        [&](std::size_t f, const FrameRun& rest, std::size_t n) { DecodeInLanes<1>({decoders[f]}, {rest}, n); });
}

// The template body is visible only in this source file, so callers elsewhere can link just the
// group sizes instantiated here, one to four.
template void DecoderState::DecodeRuns<1>(const std::array<DecoderState*, 1>&, const std::array<FrameRun, 1>&);
template void DecoderState::DecodeRuns<2>(const std::array<DecoderState*, 2>&, const std::array<FrameRun, 2>&);
template void DecoderState::DecodeRuns<3>(const std::array<DecoderState*, 3>&, const std::array<FrameRun, 3>&);
template void DecoderState::DecodeRuns<4>(const std::array<DecoderState*, 4>&, const std::array<FrameRun, 4>&);

void DecoderState::StartFrame(std::span<const std::uint8_t> frame, bool erased, FrameBuffer& samples,
                              LpcSet& lpc) {
    FrameParams params;
    FrameType type = kActive;
    if (erased) {
        params.erased = true;
    } else {
        type = Unpack(frame, params);
    }

    // An invalid code continues speech after speech, silence otherwise.
    if (params.erased) type = previousFrameType_ == kActive ? kActive : kUntransmitted;

    if (type == kActive) {
        DecodeActiveFrame(params, samples, lpc);
    } else {
        DecodeComfortNoise(type, params, samples, lpc);
    }
    previousFrameType_ = type;
}

DecoderState::FrameType DecoderState::Unpack(std::span<const std::uint8_t> frame,
                                             FrameParams& params) {
    const FrameBits bits(frame);
    const std::int32_t info = bits.Field(0, 2);
    if (info == 3) return kUntransmitted;

    params.lspIndex = bits.Field(2, 24);
    if (info == 2) {
        params.sub[0].fixedGain = static_cast<std::int16_t>(bits.Field(26, 6));
        return kSid;
    }

    workingRate_ = info == 0 ? kRate63 : kRate53;

    const std::int32_t lagCode0 = bits.Field(26, 7);
    if (lagCode0 > kMaxLagCode) {
        params.erased = true;
        return kActive;
    }
    params.lag[0] = static_cast<std::int16_t>(lagCode0 + kPitchMin);
    params.sub[1].lagOffset = static_cast<std::int16_t>(bits.Field(33, 2));

    const std::int32_t lagCode1 = bits.Field(35, 7);
    if (lagCode1 > kMaxLagCode) {
        params.erased = true;
        return kActive;
    }
    params.lag[1] = static_cast<std::int16_t>(lagCode1 + kPitchMin);
    params.sub[3].lagOffset = static_cast<std::int16_t>(bits.Field(42, 2));
    params.sub[0].lagOffset = 1;
    params.sub[2].lagOffset = 1;

    for (int s = 0; s < kSubframes; ++s) {
        SubframeParams& sub = params.sub[s];
        std::int32_t combined = bits.Field(44 + 12 * s, 12);
        std::int16_t limit = 170;
        if (workingRate_ == kRate63 && params.lag[s >> 1] < kSubframeLength - 2) {
            sub.pulseTrain = static_cast<std::int16_t>(combined >> 11);
            combined &= 0x7ff;
            limit = 85;
        }
        sub.adaptiveGain = static_cast<std::int16_t>(combined / kGainLevels);
        if (sub.adaptiveGain >= limit) {
            params.erased = true;
            return kActive;
        }
        sub.fixedGain = static_cast<std::int16_t>(combined % kGainLevels);
    }

    for (int s = 0; s < kSubframes; ++s) params.sub[s].grid = static_cast<std::int16_t>(bits.Field(92 + s, 1));

    if (info == 0) {
        // Bit 96 is reserved. The 13-bit field combines the high parts of the
        // four position codes in mixed radix 9.
        const std::int32_t high = bits.Field(97, 13);
        const std::int32_t high0 = (high / 90) / 9;
        const std::int32_t high1 = (high / 90) % 9;
        const std::int32_t high2 = (high % 90) / 9;
        const std::int32_t high3 = (high % 90) % 9;
        params.sub[0].positions = (high0 << 16) + bits.Field(110, 16);
        params.sub[1].positions = (high1 << 14) + bits.Field(126, 14);
        params.sub[2].positions = (high2 << 16) + bits.Field(140, 16);
        params.sub[3].positions = (high3 << 14) + bits.Field(156, 14);
        params.sub[0].signs = static_cast<std::int16_t>(bits.Field(170, 6));
        params.sub[1].signs = static_cast<std::int16_t>(bits.Field(176, 5));
        params.sub[2].signs = static_cast<std::int16_t>(bits.Field(181, 6));
        params.sub[3].signs = static_cast<std::int16_t>(bits.Field(187, 5));
    } else {
        for (int s = 0; s < kSubframes; ++s) params.sub[s].positions = bits.Field(96 + 12 * s, 12);
        for (int s = 0; s < kSubframes; ++s)
            params.sub[s].signs = static_cast<std::int16_t>(bits.Field(144 + 4 * s, 4));
    }
    return kActive;
}

// Turns the parameters into a frame of excitation in out and one coefficient set per subframe in
// lpc; the synthesis filter runs later. A frame marked erased keeps the same path for LSPs and
// history but takes its excitation from ConcealErasure.
void DecoderState::DecodeActiveFrame(const FrameParams& params, FrameBuffer& out, LpcSet& lpc) {
    if (params.erased) {
        erasureCount_ = Add(erasureCount_, 1);
        // The cap keeps the counter from growing over a long loss. ConcealErasure mutes from a
        // count of 3, so the first two erasures in a row are filled in and later ones are silent.
        if (erasureCount_ > kErasureLimit) erasureCount_ = kErasureLimit;
    } else {
        erasureCount_ = 0;
    }

    Lsp lsp;
    DecodeLsp(lsp, previousLsp_, params.lspIndex, params.erased);
    InterpolateLsp(lpc, lsp, previousLsp_);
    // Updated only after InterpolateLsp, which needs the previous frame's vector as well as the
    // new one.
    previousLsp_ = lsp;

    if (erasureCount_ == 0) {
        // Averages the fixed gain indices of the last two subframes, rounding down: 10 and 13 give
        // 11. Both are below 24, so the average is too.
        const std::int16_t index = Shr(Add(params.sub[2].fixedGain, params.sub[3].fixedGain), 1);
        interpolationGain_ = tables::kFixedGain[static_cast<std::size_t>(index)];
    } else {
        // Each further erasure scales the gain by 0.75, so 1000 becomes 750 and unvoiced
        // concealment fades.
        interpolationGain_ = MultR(interpolationGain_, 0x6000);
    }

    ExcitationBuffer buffer;
    // The last kPitchMax samples of the past go in front of the new frame, so a lag in the first
    // subframes can reach back across the frame boundary.
    std::copy(previousExcitation_.begin(), previousExcitation_.end(), buffer.begin());

    if (erasureCount_ == 0) {
        for (int s = 0; s < kSubframes; ++s) {
            const int start = kPitchMax + s * kSubframeLength;
            std::int16_t* current = buffer.data() + start;
            const SubframeParams& sub = params.sub[s];
            const std::int16_t lag = params.lag[s >> 1];
            SubframeBuffer adaptive;
            FixedCodebook(current, sub, lag, s);
            // Reads only samples before start, so the fixed pulses already written to current do
            // not disturb it. Earlier subframes must be complete, though, because short lags
            // repeat their samples.
            AdaptiveCodebook(adaptive.data(), buffer.data(), start, lag, sub.lagOffset, sub.adaptiveGain);
            // Saturating (fixed * 2) + adaptive.
            exact::AddSaturated(current, current, current, kSubframeLength);
            // Saturating after each addition matters: a fixed sample of 20000 doubles to 32767,
            // and adding -1000 gives 31767, where a single final clamp would give 32767.
            exact::AddSaturated(current, adaptive.data(), current, kSubframeLength);
        }
        // Saved before VoicingAnalysis, which rescales buffer in place.
        std::copy(buffer.begin() + kPitchMax, buffer.end(), out.begin());

        // Voicing for a later concealment, and the pitch post-filter search,
        // run on the normalised buffer; the filter itself on the original.
        interpolationLag_ = VoicingAnalysis(buffer, params.lag[1]);
        std::array<PitchPostFilterParams, kSubframes> postFilter;
        for (int s = 0; s < kSubframes; ++s) postFilter[s] = SearchPitchPostFilter(buffer, params.lag[s >> 1], s);

        // Undoes the normalisation for both the history and the new frame; otherwise the scaled
        // samples would reach the pitch post-filter and the history of the next frame.
        std::copy(previousExcitation_.begin(), previousExcitation_.end(), buffer.begin());
        std::copy(out.begin(), out.end(), buffer.begin() + kPitchMax);
        for (int s = 0; s < kSubframes; ++s) PitchPostFilter(out, buffer, postFilter[s], s);

        // Only a correctly received frame refreshes these LSPs; concealed frames leave them alone.
        sidLsp_ = previousLsp_;
    } else {
        ConcealErasure(out, buffer);
    }

    // Taken from buffer rather than out. After an erasure this is the attenuated repetition, or
    // zeros in the unvoiced and muted cases, so the next frame's adaptive codebook builds on what
    // concealment left.
    std::copy(buffer.end() - kPitchMax, buffer.end(), previousExcitation_.begin());
    noiseSeed_ = kNoiseSeedStart;
}

void DecoderState::Synthesize(std::int16_t* subframe, const std::int16_t* lpc) {
    if (directSums_) return SynthesizeDirect(subframe, lpc);
    // history[k .. k + 10] holds the filter memory for sample k, oldest first
    // (memory 9 down to memory 0).
    constexpr int kNewest = kLpcOrder - 1; // history index of memory 0 for sample 0
    std::array<std::int16_t, kLpcOrder + kSubframeLength> history;
    for (int j = 0; j < kLpcOrder; ++j) history[kNewest - j] = synthesisMemory_[j];
    for (int i = 0; i < kSubframeLength; ++i) {
        history[kNewest + 1 + i] = SynthesisChain(subframe[i], lpc, history.data() + kNewest + i);
        subframe[i] = history[kNewest + 1 + i];
    }
    for (int j = 0; j < kLpcOrder; ++j) synthesisMemory_[j] = history[kNewest + kSubframeLength - j];
}

void DecoderState::SynthesizeDirect(std::int16_t* subframe, const std::int16_t* lpc) {
    // history[k .. k + 10] holds the filter memory for sample k, oldest first
    // (memory 9 down to memory 0), for the saturating chain. The direct sum
    // keeps the two newest samples in scalars and the older eight in
    // registers (exact::OlderTaps).
    constexpr int kNewest = kLpcOrder - 1; // history index of memory 0 for sample 0
    std::array<std::int16_t, kLpcOrder + kSubframeLength> history;
    std::int32_t coefficientSum = 0; // sum of |a_j|
    std::int32_t largest = 0;        // bound on |memory| so far
    for (int j = 0; j < kLpcOrder; ++j) {
        history[kNewest - j] = synthesisMemory_[j];
        coefficientSum += exact::Magnitude(lpc[j]);
        largest = std::max<std::int32_t>(largest, exact::Magnitude(synthesisMemory_[j]));
    }
    exact::OlderTaps older(lpc + 2, synthesisMemory_.data() + 2);

    std::int16_t newest = synthesisMemory_[0];
    std::int16_t second = synthesisMemory_[1];
    for (int i = 0; i < kSubframeLength; ++i) {
        const std::int16_t x = subframe[i];
        std::int16_t next;
        // No partial sum of the chain can saturate within this bound; the
        // chain then equals the plain sum.
        if (std::int64_t{exact::Magnitude(x)} * 8192 + 2 * std::int64_t{coefficientSum} * largest <= kMax32) {
            const std::int32_t sum = older.Dot() + lpc[1] * second + lpc[0] * newest;
            next = exact::RoundShifted<14>(x * 8192 + 2 * sum); // Round(LShl(acc, 2))
        } else {
            next = SynthesisChain(x, lpc, history.data() + kNewest + i);
        }
        older.Push(second);
        second = newest;
        newest = next;
        history[kNewest + 1 + i] = newest;
        subframe[i] = newest;
        largest = std::max<std::int32_t>(largest, exact::Magnitude(newest));
    }
    for (int j = 0; j < kLpcOrder; ++j) synthesisMemory_[j] = history[kNewest + kSubframeLength - j];
}

std::int16_t DecoderState::SynthesisChain(std::int16_t x, const std::int16_t* lpc, const std::int16_t* newest) {
    std::int32_t acc = LShr(LDepositH(x), 3);
    // Saturation can occur at any step, so the order of the products is part of the result;
    // newest[-j] walks back from the latest output.
    for (int j = 0; j < kLpcOrder; ++j) acc = LMac(acc, lpc[j], newest[-j]);
    return exact::RoundShifted<14>(acc); // Round(LShl(acc, 2))
}

// Derives one bound for a whole subframe, using its largest input where Synthesize tests sample by
// sample. Returns -1 when direct sums are off.
std::int32_t DecoderState::SynthesisLimit(const std::int16_t* x, const std::int16_t* lpc) const {
    if (!directSums_) return -1;
    std::int64_t coefficientSum = 0;
    for (int j = 0; j < kLpcOrder; ++j) coefficientSum += exact::Magnitude(lpc[j]);
    // The input takes at most 8192 * 32768 = 2^28, so the budget left for the coefficient products
    // stays positive.
    return exact::OutputLimit(kMax32 - std::int64_t{8192} * exact::LargestMagnitude(x, kSubframeLength),
                              coefficientSum);
}

} // namespace corvane::g7231
