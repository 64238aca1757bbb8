// The recursive filters of the G.723.1 decoder in vector lanes. Each
// subframe passes three recursions, each a chain where every output waits
// for the one before: the LPC synthesis, the formant post-filter's poles and
// the gain scaling's smoothed gain. Decoded frame by frame they run one
// after the other and leave the processor idle most of the time. Here the
// subframes go through a pipeline: at each step the synthesis of subframe t,
// the poles of subframe t - 1 and the gain of subframe t - 2 of each decoder
// run side by side, the synthesis and poles of up to four decoders as the
// lanes of vectors (one decoder's gain too, in a lane that would be idle),
// so that one recursive step serves up to eight recursions. What lies
// between the recursions (the excitation, the formant post-filter's
// analysis and zeros, the gain factor, the scaling) stays per decoder and
// per subframe, as decoding frame by frame does it.
//
// Every recursion is a 10-tap filter over 16-bit outputs:
//     y[n] = sat16((base[n] + sum of c[j] y[n-1-j]) >> 13)
// where base[n] is half the accumulator's input part plus the rounding:
//   synthesis  acc = x 2^13 + 2 sum a[j] y: base = x 2^12 + 2^12;
//   poles      acc = x 2^14 - 2 zeros + 2 sum p[j] y: base = x 2^13 - zeros + 2^12;
//   gain       g' = (15 g + factor + 8) >> 4: base = 2^9 (factor + 8), c[0] = 7680.
// The plain sums equal the decoder's saturating chains while max |y| stays
// within the limit that DecoderState::SynthesisLimit and PoleLimit give (the
// gain never nears a limit); from the first sample past it, a lane's outputs
// are made again through the chains, exactly as DecodeFrame makes them.
#include "decoder_state.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "codecs/simd_path.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::g7231 {

namespace {

constexpr int kTaps = 10;
constexpr int kLength = 60; // samples of a subframe

// y[n] of a recursion from base[n] plus its sum.
inline std::int16_t Output(std::int32_t sum) { return static_cast<std::int16_t>(std::clamp(sum >> 13, -32768, 32767)); }

// 4 * V recursions of one subframe, recursion j in lane j. pmaddwd forms
// two taps of every lane at once from pairs (y[n-1-2m], y[n-2-2m]); the
// new output is saturated to 16 bits (packssdw) and paired with the one
// before it (punpcklwd). Exact wherever the plain sum fits 32 bits, which
// the limits guarantee.
template <int V>
struct Recursions {
    static constexpr int kLanes = 4 * V;
    // c[j] multiplies y[n-1-j]; memory[j] is y[-1-j].
    std::array<std::array<std::int16_t, kTaps>, kLanes> taps{};
    std::array<std::array<std::int16_t, kTaps>, kLanes> memory{};
    // In: base[n] of each lane; out: base[n] plus the sum, so that y[n] is
    // Output(rows[lane][n]).
    alignas(16) std::int32_t rows[kLanes][kLength]{};

    // A lane with nothing to do: all zero.
    void Clear(std::size_t lane) {
        taps[lane].fill(0);
        memory[lane].fill(0);
        std::fill(std::begin(rows[lane]), std::end(rows[lane]), 0);
    }

    [[gnu::always_inline]] void Run() {
#if defined(__SSE2__)
        // The lanes' rows as columns (sample n of every lane together) and
        // back, four samples of four lanes at a time.
        alignas(16) std::int32_t columns[kLength][kLanes];
        auto transpose = [](__m128i* r) [[gnu::always_inline]] {
            const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
            const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
            r[0] = _mm_unpacklo_epi64(t0, t1);
            r[1] = _mm_unpackhi_epi64(t0, t1);
            r[2] = _mm_unpacklo_epi64(t2, t3);
            r[3] = _mm_unpackhi_epi64(t2, t3);
        };
        for (int v = 0; v < V; ++v) {
            for (int n = 0; n < kLength; n += 4) {
                __m128i r[4];
                for (int f = 0; f < 4; ++f)
                    r[f] = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[4 * v + f] + n));
                transpose(r);
                for (int k = 0; k < 4; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(columns[n + k] + 4 * v), r[k]);
            }
        }

        // Pairs of taps and pairs of outputs of each lane, as the 16-bit
        // halves of its 32-bit element: the lower one multiplies the newer.
        auto pairs = [](auto&& value) [[gnu::always_inline]] {
            alignas(16) std::int16_t words[8];
            for (int f = 0; f < 4; ++f) {
                words[2 * f] = value(f, 0);
                words[2 * f + 1] = value(f, 1);
            }
            return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
        };
        __m128i c[kTaps / 2][V];
        // ring[n + 9] holds (y[n], y[n-1]) of each lane, from n = -9 on.
        __m128i ring[kTaps - 1 + kLength][V];
        __m128i current[V], previous[V];
        for (int v = 0; v < V; ++v) {
            for (int m = 0; m < kTaps / 2; ++m)
                c[m][v] = pairs([&](int f, int h) { return taps[4 * v + f][2 * m + h]; });
            for (int k = 1; k < kTaps; ++k)
                ring[kTaps - 1 - k][v] = pairs([&](int f, int h) { return memory[4 * v + f][k - 1 + h]; });
            current[v] = ring[kTaps - 2][v];
            const __m128i newest = _mm_srai_epi32(_mm_slli_epi32(current[v], 16), 16); // y[-1]
            previous[v] = _mm_packs_epi32(newest, newest);
        }
        for (int n = 0; n < kLength; ++n) {
            for (int v = 0; v < V; ++v) {
                __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(columns[n] + 4 * v));
                s = _mm_add_epi32(s, _mm_madd_epi16(c[1][v], ring[n + 6][v]));
                s = _mm_add_epi32(s, _mm_madd_epi16(c[2][v], ring[n + 4][v]));
                s = _mm_add_epi32(s, _mm_madd_epi16(c[3][v], ring[n + 2][v]));
                s = _mm_add_epi32(s, _mm_madd_epi16(c[4][v], ring[n][v]));
                s = _mm_add_epi32(s, _mm_madd_epi16(c[0][v], current[v]));
                _mm_store_si128(reinterpret_cast<__m128i*>(columns[n] + 4 * v), s);
                const __m128i r = _mm_srai_epi32(s, 13);
                const __m128i y = _mm_packs_epi32(r, r);
                current[v] = _mm_unpacklo_epi16(y, previous[v]);
                previous[v] = y;
                ring[n + kTaps - 1][v] = current[v];
            }
        }

        for (int v = 0; v < V; ++v) {
            for (int n = 0; n < kLength; n += 4) {
                __m128i r[4];
                for (int k = 0; k < 4; ++k)
                    r[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(columns[n + k] + 4 * v));
                transpose(r);
                for (int f = 0; f < 4; ++f) _mm_store_si128(reinterpret_cast<__m128i*>(rows[4 * v + f] + n), r[f]);
            }
        }
#else
        for (int j = 0; j < kLanes; ++j) {
            std::array<std::int16_t, kTaps + kLength> y; // oldest first
            for (int k = 0; k < kTaps; ++k) y[kTaps - 1 - k] = memory[j][k];
            for (int n = 0; n < kLength; ++n) {
                std::int64_t s = rows[j][n];
                for (int k = 0; k < kTaps; ++k) s += std::int32_t{taps[j][k]} * y[kTaps - 1 + n - k];
                rows[j][n] = static_cast<std::int32_t>(static_cast<std::uint32_t>(s)); // wraps as the lanes do
                y[kTaps + n] = Output(rows[j][n]);
            }
        }
#endif
    }
};

// A recursion's memory (y[-1] first) followed by its outputs, oldest first,
// as the chains read them: history[9 + n] is y[n-1].
using History = std::array<std::int16_t, kTaps + kLength>;

// The history of lane `lane` and the first of its samples whose plain sum
// may differ from the chain: the one after its first output past `limit`
// (0 when its memory already is), kLength when there is none.
template <int V>
[[gnu::always_inline]] inline int TakeHistory(const Recursions<V>& lanes, std::size_t lane, std::int32_t limit,
                                              History& history) {
    for (int k = 0; k < kTaps; ++k) history[static_cast<std::size_t>(kTaps - 1 - k)] = lanes.memory[lane][k];
    for (int n = 0; n < kLength; ++n) history[static_cast<std::size_t>(kTaps + n)] = Output(lanes.rows[lane][n]);
    if (limit >= 32768) return kLength;
    if (exact::LargestMagnitude(history.data(), kTaps + kLength) <= limit) return kLength;
    for (const std::int16_t m : lanes.memory[lane]) {
        if (exact::Magnitude(m) > limit) return 0;
    }
    for (int n = 0; n < kLength; ++n) {
        if (exact::Magnitude(history[static_cast<std::size_t>(kTaps + n)]) > limit) return n + 1;
    }
    return kLength;
}

// The memory a recursion leaves: its last ten outputs, newest first.
void KeepMemory(const History& history, std::int16_t* memory) {
    for (int k = 0; k < kTaps; ++k) memory[k] = history[static_cast<std::size_t>(kTaps + kLength - 1 - k)];
}

} // namespace

template <std::size_t N>
void DecoderState::DecodeInLanes(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs,
                                 std::size_t count) {
    const bool avx2 = std::all_of(decoders.begin(), decoders.end(),
                                  [](const DecoderState* d) { return d->simdPath_ == codecs::SimdPath::kAvx2; });
    if (count == 0) return;
    codecs::RunOn(avx2 ? codecs::SimdPath::kAvx2 : codecs::SimdPath::kBaseline, [&]() CORVANE_SIMD_BODY {
        using State = DecoderState;
        constexpr int kSubframes = State::kSubframes;
        // One decoder's three recursions share one vector, its gain in a lane
        // that would be idle. With more decoders the gains would take a vector
        // of their own, and their recursion is short: they run beside each
        // other outside the lanes.
        constexpr bool kGainLanes = N == 1;
        constexpr int V = ((kGainLanes ? 3 : 2) * static_cast<int>(N) + 3) / 4;

        // What each decoder's subframes carry from stage to stage.
        struct Stream {
            std::array<State::FrameBuffer, 2> excitation; // frame i in [i % 2]
            std::array<State::LpcSet, 2> lpc;
            std::array<State::SubframeBuffer, 2> synthesized; // subframe t in [t % 2]
            State::FormantFilter formant;
            std::array<State::SubframeBuffer, 2> filtered; // post-filtered subframe t in [t % 2]
            std::array<std::int32_t, 2> energyBefore;
            std::int32_t synthesisLimit = 0;
            std::int32_t poleLimit = 0;
            std::int16_t factor = 0; // of the gain scaling
            std::array<std::int16_t, kLength> gain;
        };
        std::array<Stream, N> streams;
        Recursions<V> lanes;
        constexpr std::size_t kPoles = N;     // lane of decoder f's poles: kPoles + f
        constexpr std::size_t kGains = 2 * N; // and of its gain
        constexpr std::array<std::int16_t, kTaps> kGainTaps{7680};

        auto subframeOf = [](auto& frames, int t, int stride) {
            return frames[static_cast<std::size_t>(t / kSubframes % 2)].data() + t % kSubframes * stride;
        };
        auto setBase = [&](std::size_t lane, auto&& value) [[gnu::always_inline]] {
            for (int n = 0; n < kLength; ++n) lanes.rows[lane][n] = value(n);
        };

        const int subframes = kSubframes * static_cast<int>(count);
        for (int t = 0; t < subframes + 2; ++t) {
            const bool synthesis = t < subframes;
            const bool poles = t >= 1 && t <= subframes;
            const bool gains = t >= 2;
            for (std::size_t f = 0; f < N; ++f) {
                State& d = *decoders[f];
                Stream& s = streams[f];
                if (synthesis && t % kSubframes == 0) {
                    const std::size_t i = static_cast<std::size_t>(t / kSubframes);
                    const State::FrameRun& run = runs[f];
                    d.StartFrame(run.frames.subspan(i * kSlotBytes).template first<kSlotBytes>(),
                                 !run.erased.empty() && run.erased[i], s.excitation[i % 2], s.lpc[i % 2]);
                }
                if (synthesis) {
                    const std::int16_t* x = subframeOf(s.excitation, t, kLength);
                    const std::int16_t* lpc = subframeOf(s.lpc, t, kTaps);
                    std::copy_n(lpc, kTaps, lanes.taps[f].begin());
                    lanes.memory[f] = d.synthesisMemory_;
                    setBase(f, [&](int n) { return x[n] * 4096 + 4096; });
                    s.synthesisLimit = d.SynthesisLimit(x, lpc);
                } else {
                    lanes.Clear(f);
                }
                if (poles) {
                    const std::int16_t* y = s.synthesized[static_cast<std::size_t>((t - 1) % 2)].data();
                    State::FormantFilter& formant = s.formant;
                    d.PrepareFormant(y, subframeOf(s.lpc, t - 1, kTaps), formant);
                    lanes.taps[kPoles + f] = formant.pole;
                    lanes.memory[kPoles + f] = d.postFilterPoleMemory_;
                    if (formant.zeroExact) {
                        setBase(kPoles + f, [&](int n) { return y[n] * 8192 - formant.zeroPart[n] + 4096; });
                    } else {
                        setBase(kPoles + f, [](int) { return 0; });
                    }
                    s.poleLimit = State::PoleLimit(y, formant);
                } else {
                    lanes.Clear(kPoles + f);
                }
                if (gains) {
                    const std::size_t k = static_cast<std::size_t>((t - 2) % 2);
                    s.factor = d.GainFactor(s.filtered[k].data(), s.energyBefore[k]);
                    if constexpr (kGainLanes) {
                        lanes.taps[kGains + f] = kGainTaps;
                        lanes.memory[kGains + f] = {d.scalingGain_};
                        setBase(kGains + f, [&](int) { return 512 * (s.factor + 8); });
                    }
                } else if constexpr (kGainLanes) {
                    lanes.Clear(kGains + f);
                }
            }

            lanes.Run();
            if constexpr (kGainLanes) {
                if (gains) {
                    for (int n = 0; n < kLength; ++n) streams[0].gain[n] = Output(lanes.rows[kGains][n]);
                }
            } else if (gains) {
                std::array<std::int32_t, N> gain;
                for (std::size_t f = 0; f < N; ++f) gain[f] = decoders[f]->scalingGain_;
                for (int n = 0; n < kLength; ++n) {
                    for (std::size_t f = 0; f < N; ++f) {
                        gain[f] = State::SmoothGain(gain[f], streams[f].factor);
                        streams[f].gain[n] = static_cast<std::int16_t>(gain[f]);
                    }
                }
            }

            for (std::size_t f = 0; f < N; ++f) {
                State& d = *decoders[f];
                Stream& s = streams[f];
                History history;
                if (synthesis) {
                    const std::int16_t* x = subframeOf(s.excitation, t, kLength);
                    const std::int16_t* lpc = subframeOf(s.lpc, t, kTaps);
                    for (int n = TakeHistory(lanes, f, s.synthesisLimit, history); n < kLength; ++n)
                        history[kTaps + n] = State::SynthesisChain(x[n], lpc, history.data() + kTaps - 1 + n);
                    std::copy_n(history.begin() + kTaps, kLength,
                                s.synthesized[static_cast<std::size_t>(t % 2)].begin());
                    KeepMemory(history, d.synthesisMemory_.data());
                }
                if (poles) {
                    const std::size_t lane = kPoles + f;
                    const State::FormantFilter& formant = s.formant;
                    const std::int16_t* x = formant.inputs.data() + State::FormantFilter::kTaps;
                    std::array<std::int32_t, kLength> acc;
                    const int unsafe = TakeHistory(lanes, lane, s.poleLimit, history);
                    for (int n = 0; n < unsafe; ++n) acc[n] = 2 * (lanes.rows[lane][n] - 4096);
                    for (int n = unsafe; n < kLength; ++n) {
                        acc[n] = State::PoleChain(x[n], formant, formant.inputs.data() + n,
                                                  history.data() + kTaps - 1 + n);
                        history[kTaps + n] = exact::RoundShifted<14>(acc[n]);
                    }
                    const std::size_t k = static_cast<std::size_t>((t - 1) % 2);
                    State::FormantOutputs(acc.data(), history.data() + kTaps - 1, formant.tilt, s.filtered[k].data());
                    s.energyBefore[k] = formant.energyBefore;
                    KeepMemory(history, d.postFilterPoleMemory_.data());
                }
                if (gains) {
                    std::int16_t* out = s.filtered[static_cast<std::size_t>((t - 2) % 2)].data();
                    State::ApplyGains(out, s.gain.data());
                    std::copy_n(out, kLength, runs[f].pcm.begin() + (t - 2) * kLength);
                    d.scalingGain_ = s.gain[kLength - 1];
                }
            }
        }
    });
}

template void DecoderState::DecodeInLanes<1>(const std::array<DecoderState*, 1>&, const std::array<FrameRun, 1>&,
                                             std::size_t);
template void DecoderState::DecodeInLanes<2>(const std::array<DecoderState*, 2>&, const std::array<FrameRun, 2>&,
                                             std::size_t);
template void DecoderState::DecodeInLanes<3>(const std::array<DecoderState*, 3>&, const std::array<FrameRun, 3>&,
                                             std::size_t);
template void DecoderState::DecodeInLanes<4>(const std::array<DecoderState*, 4>&, const std::array<FrameRun, 4>&,
                                             std::size_t);

} // namespace corvane::g7231
