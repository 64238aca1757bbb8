// Adaptive post-filter of G.729 Annex A (clause A.4.2: pitch post-filter,
// short-term post-filter, tilt compensation, adaptive gain control) followed
// by the output high-pass filter of G.729 clause 4.2.5.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "filters.h"
#include "g729_constants.h"
#include "high_pass.h"

namespace corvane::g729a {

class G729PostFilter {
    // Adaptive gain control of one subframe: the gain moves by a factor 0.9
    // per sample towards sqrt(input energy / output energy).
    struct GainRamp {
        double gain;
        double target;
        bool bypass; // the short-term output was silent: left as is, gain 0
        double Step(double y) {
            if (bypass) return y;
            gain *= 0.9;
            gain += target;
            return y * gain;
        }
    };
    GainRamp StartGainControl(std::size_t k) const;

    friend class DecoderLanes;

public:
    G729PostFilter() { Reset(); }

    // Clears every memory; the tilt memory becomes 0 and the gain-control
    // gain 1, as at the start of a stream.
    void Reset();

    // The instructions of the residual and pitch post-filters (the processor's
    // best by default; Reset keeps it); the samples are the same.
    void SetSimdPath(codecs::SimdPath path) { simdPath_ = codecs::SupportedSimdPath(path); }

    // Post-filters one frame of reconstructed speech in place. `lpc` holds
    // the quantised LP filter of each subframe, `lags` the integer pitch lag
    // of each subframe (19..144).
    void ProcessFrame(std::span<double, kFrameSamples> speech, std::span<const LpCoefficients, kSubframes> lpc,
                      std::span<const int, kSubframes> lags);

    // ProcessFrame in stages, for a decoder that runs its own synthesis
    // filter inside the post-filter's recursive loops. Recursive filters
    // spend their time waiting for the previous output; two independent ones
    // in one loop cost hardly more than one. The results are ProcessFrame's.
    // Per frame, in this order:
    //   BeginFrame(lpc, alongside)          alongside(n), n = 0..39, runs with the tilt analysis
    //   AnalyseSubframe(0, speech, lag)     the first 40 reconstructed samples
    //   FilterFirstSubframe(alongside)      alongside(n), n = 0..39, runs with 1/A(z/gd) of subframe 1
    //   AnalyseSubframe(1, speech, lag)     the last 40 reconstructed samples
    //   FinishFrame(out)                    the 80 post-filtered, high-passed samples
    template <typename Alongside>
    void BeginFrame(std::span<const LpCoefficients, kSubframes> lpc, Alongside&& alongside);
    void AnalyseSubframe(std::size_t k, std::span<const double, kSubframeSamples> speech, int lag);
    // The same for a caller that keeps the reconstructed speech itself:
    // `speech` holds the ten samples before the subframe, then its 40 (the
    // ten are those the form above would take from its own copy), and
    // `energy` the subframe's energy (0 + the sum of each sample's square,
    // in order) summed as the samples came.
    void AnalyseSubframe(std::size_t k, std::span<const double, kLpOrder + kSubframeSamples> speech, int lag,
                         double energy);
    template <typename Alongside>
    void FilterFirstSubframe(Alongside&& alongside);
    void FinishFrame(std::span<double, kFrameSamples> out) { FinishFrames<1>({this}, {out.data()}); }

    // BeginFrame, FilterFirstSubframe and FinishFrame of N independent
    // post-filters at once, their loops fused: each filter's samples are its
    // own stage's, and in its order. lpc[f] points to filter f's kSubframes
    // LP filters, out[f] to its kFrameSamples outputs.
    template <std::size_t N, typename Alongside>
    [[gnu::always_inline]] static inline void BeginFrames(const std::array<G729PostFilter*, N>& filters,
                            const std::array<const LpCoefficients*, N>& lpc, Alongside&& alongside);
    template <std::size_t N, typename Alongside>
    [[gnu::always_inline]] static inline void FilterFirstSubframes(const std::array<G729PostFilter*, N>& filters, Alongside&& alongside);
    template <std::size_t N>
    [[gnu::always_inline]] static inline void FinishFrames(const std::array<G729PostFilter*, N>& filters,
                             const std::array<double*, N>& out);

    // FinishFrame as steps that a caller runs inside its own loops, such as
    // the next frame's synthesis (one recursion waits while the other runs):
    //   FrameFinish finish(filter, out)     after AnalyseSubframe(1)
    //   finish.ShortTermStep(n), n = 0..39  1/A(z/gd) of subframe 2, gain control and high-pass of subframe 1
    //   finish.Middle()
    //   finish.TailStep(n), n = 0..39       gain control and high-pass of subframe 2
    //   finish.End()
    // The next frame's BeginFrame(s) and AnalyseSubframe(0) may run between
    // the construction and Middle, its FilterFirstSubframe(s) between Middle
    // and End: the finish keeps its own copy of subframe 2's 1/A(z/gd), the
    // one thing BeginFrame replaces that it still needs, and the next frame's
    // short-term filter starts from the memory that Middle moves into place.
    // AnalyseSubframe(1) of the next frame comes after End.
    class FrameFinish {
    public:
        [[gnu::always_inline]] FrameFinish(G729PostFilter& filter, double* out)
            : filter_(&filter), out_(out), denominator_(filter.sub_[1].denominator),
              input_(filter.sub_[1].shortTermInput.data()), highPass_(filter.highPass_),
              ramp_(filter.StartGainControl(0)), newest_(filter.shortTerm_[kLpOrder + kSubframeSamples - 1]) {}
        [[gnu::always_inline]] void ShortTermStep(std::size_t n) {
            double* y = filter_->shortTerm_.data() + kLpOrder + kSubframeSamples + n;
            *y = newest_ = SynthesisStep(denominator_, input_[n], newest_, y);
            energy_ += *y * *y;
            out_[n] = highPass_.Step(ramp_.Step(filter_->shortTerm_[kLpOrder + n]));
        }
        [[gnu::always_inline]] void Middle() {
            G729PostFilter& filter = *filter_;
            filter.gain_ = ramp_.gain;
            filter.sub_[1].outputEnergy = energy_;
            ramp_ = filter.StartGainControl(1);
            std::copy(filter.shortTerm_.end() - kLpOrder, filter.shortTerm_.end(), filter.shortTerm_.begin());
        }
        [[gnu::always_inline]] void TailStep(std::size_t n) {
            // Subframe 2's short-term output, past the memory Middle moved.
            out_[kSubframeSamples + n] =
                highPass_.Step(ramp_.Step(filter_->shortTerm_[kLpOrder + kSubframeSamples + n]));
        }
        [[gnu::always_inline]] void End() {
            filter_->gain_ = ramp_.gain;
            filter_->highPass_ = highPass_;
        }

    private:
        G729PostFilter* filter_;
        double* out_;
        LpCoefficients denominator_;
        const double* input_;
        HighPassFilter highPass_;
        GainRamp ramp_;
        double newest_; // the short-term filter's last output
        double energy_ = 0.0;
    };

private:
    static constexpr std::size_t kImpulseLength = 22;
    using Impulse = std::array<double, kLpOrder + kImpulseLength>; // ten zeros of memory, then h[0..21]

    struct SubframeFilters {
        LpCoefficients numerator;                            // A(z/gamma_n)
        LpCoefficients denominator;                          // A(z/gamma_d)
        double tilt = 0.0;                                   // tilt compensation factor
        double inputEnergy = 0.0;                            // energy of the reconstructed subframe
        double outputEnergy = 0.0;                           // energy of 1/A(z/gamma_d)'s output
        std::array<double, kSubframeSamples> shortTermInput; // pitch post-filtered, tilt-compensated residual
    };

    void WeightFilters(std::span<const LpCoefficients, kSubframes> lpc, std::array<Impulse, kSubframes>& impulse);
    // AnalyseSubframe's steps from the residual filter on.
    void Analyse(std::size_t k, std::span<const double, kLpOrder + kSubframeSamples> speech, int lag, double energy);
    void SetTilts(const std::array<Impulse, kSubframes>& impulse);
    // gt of subframe k from rh0 and rh1.
    void SetTilt(std::size_t k, double rh0, double rh1) { sub_[k].tilt = rh1 <= 0.0 ? 0.0 : rh1 * kTiltFactor / rh0; }
    static constexpr double kTiltFactor = 0.8; // gamma_t
    // Sample n of subframe k through 1/A(z/gamma_d); `newest` is the output
    // before it, and becomes this one.
    double ShortTermStep(std::size_t k, std::size_t n, double& newest) {
        double* y = shortTerm_.data() + kLpOrder + k * kSubframeSamples + n;
        return *y = newest = SynthesisStep(sub_[k].denominator, sub_[k].shortTermInput[n], newest, y);
    }


    std::array<SubframeFilters, kSubframes> sub_;
    // Reconstructed speech: the last ten samples of the previous frame, then
    // the current frame.
    std::array<double, kLpOrder + kFrameSamples> speech_;
    // Residual through A(z/gamma_n): the subframe at residualStart_, the 143
    // samples before it its past. Subframes follow one another through the
    // buffer, and only when the next one would not fit do the last 143 move
    // to the front: one copy every kResidualSubframes subframes, not one a
    // subframe (the copy had to wait for the residual's fresh stores).
    static constexpr std::size_t kResidualSubframes = 8;
    std::array<double, kPitchLagMax + kResidualSubframes * kSubframeSamples> residual_;
    std::size_t residualStart_ = kPitchLagMax;
    codecs::SimdPath simdPath_ = codecs::BestSimdPath();
    // 1/A(z/gamma_d) before gain control: its last ten outputs of the
    // previous frame, then the current frame's.
    std::array<double, kLpOrder + kFrameSamples> shortTerm_;
    double tiltMemory_ = 0.0; // last pitch-post-filtered sample, before tilt compensation
    double gain_ = 1.0;       // gain-control gain reached at the end of the last subframe
    HighPassFilter highPass_;
};

template <typename Alongside>
void G729PostFilter::BeginFrame(std::span<const LpCoefficients, kSubframes> lpc, Alongside&& alongside) {
    BeginFrames<1>({this}, {lpc.data()}, alongside);
}

template <typename Alongside>
void G729PostFilter::FilterFirstSubframe(Alongside&& alongside) {
    FilterFirstSubframes<1>({this}, alongside);
}

template <std::size_t N, typename Alongside>
void G729PostFilter::BeginFrames(const std::array<G729PostFilter*, N>& filters,
                                 const std::array<const LpCoefficients*, N>& lpc, Alongside&& alongside) {
    // Impulse responses of A(z/gn)/A(z/gd) of both subframes (clause A.4.2.3),
    // 22 samples each, through 1/A(z/gd) from zero memory.
    std::array<std::array<Impulse, kSubframes>, N> impulse;
    for (std::size_t f = 0; f < N; ++f) filters[f]->WeightFilters(std::span<const LpCoefficients, kSubframes>(lpc[f], kSubframes), impulse[f]);
#if defined(__SSE2__)
    // Both subframes' responses side by side, subframe k in lane k of GCC
    // vector types: each lane makes SynthesisStep's operations in its order,
    // with half the instructions (the loop's other work waits for them).
    using Lanes2 = double __attribute__((vector_size(16)));
    std::array<std::array<Lanes2, kLpOrder + kImpulseLength>, N> h;
    std::array<std::array<Lanes2, kLpOrder + 1>, N> d;
    for (std::size_t f = 0; f < N; ++f) {
        for (std::size_t n = 0; n < kLpOrder + kImpulseLength; ++n)
            h[f][n] = Lanes2{impulse[f][0][n], impulse[f][1][n]};
        for (std::size_t i = 0; i <= kLpOrder; ++i)
            d[f][i] = Lanes2{filters[f]->sub_[0].denominator[i], filters[f]->sub_[1].denominator[i]};
    }
    std::array<Lanes2, N> newest{}; // h[n-1], from zero memory
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        alongside(n);
        if (n < kImpulseLength) {
            for (std::size_t f = 0; f < N; ++f) {
                Lanes2* y = h[f].data() + kLpOrder + n;
                Lanes2 v = *y;
                v -= d[f][1] * newest[f];
                for (std::size_t i = 2; i <= kLpOrder; ++i) v -= d[f][i] * y[-static_cast<std::ptrdiff_t>(i)];
                *y = newest[f] = v;
            }
        }
    }
    // The tilts from the responses' first two autocorrelations, both
    // subframes' sums in lanes (SetTilts's, in its order).
    for (std::size_t f = 0; f < N; ++f) {
        const Lanes2* r = h[f].data() + kLpOrder;
        Lanes2 rh0 = {0.0, 0.0};
        for (std::size_t n = 0; n < kImpulseLength; ++n) rh0 += r[n] * r[n];
        Lanes2 rh1 = {0.0, 0.0};
        for (std::size_t n = 0; n + 1 < kImpulseLength; ++n) rh1 += r[n] * r[n + 1];
        for (std::size_t k = 0; k < kSubframes; ++k) filters[f]->SetTilt(k, rh0[k], rh1[k]);
    }
#else
    std::array<std::array<double, kSubframes>, N> newest{}; // h[n-1], from zero memory
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        alongside(n);
        if (n < kImpulseLength) {
            for (std::size_t f = 0; f < N; ++f) {
                for (std::size_t k = 0; k < kSubframes; ++k) {
                    double* h = impulse[f][k].data() + kLpOrder + n;
                    *h = newest[f][k] = SynthesisStep(filters[f]->sub_[k].denominator, *h, newest[f][k], h);
                }
            }
        }
    }
    for (std::size_t f = 0; f < N; ++f) filters[f]->SetTilts(impulse[f]);
#endif
}

template <std::size_t N, typename Alongside>
void G729PostFilter::FilterFirstSubframes(const std::array<G729PostFilter*, N>& filters, Alongside&& alongside) {
    std::array<double, N> energy{};
    std::array<double, N> newest; // each filter's last output
    for (std::size_t f = 0; f < N; ++f) newest[f] = filters[f]->shortTerm_[kLpOrder - 1];
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        alongside(n);
        for (std::size_t f = 0; f < N; ++f) {
            const double y = filters[f]->ShortTermStep(0, n, newest[f]);
            energy[f] += y * y;
        }
    }
    for (std::size_t f = 0; f < N; ++f) filters[f]->sub_[0].outputEnergy = energy[f];
}

template <std::size_t N>
void G729PostFilter::FinishFrames(const std::array<G729PostFilter*, N>& filters,
                                  const std::array<double*, N>& out) {
    std::array<FrameFinish, N> finish = [&]<std::size_t... f>(std::index_sequence<f...>) {
        return std::array<FrameFinish, N>{FrameFinish(*filters[f], out[f])...};
    }(std::make_index_sequence<N>());
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        for (std::size_t f = 0; f < N; ++f) finish[f].ShortTermStep(n);
    }
    for (std::size_t f = 0; f < N; ++f) finish[f].Middle();
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        for (std::size_t f = 0; f < N; ++f) finish[f].TailStep(n);
    }
    for (std::size_t f = 0; f < N; ++f) finish[f].End();
}

} // namespace corvane::g729a
