// How both decoders take runs of frames of several decoders at once: the
// frames each run holds, the split of a group into groups of up to four,
// and the decoders that cannot go together.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "codecs/frame_run.h"

namespace corvane::codecs {

// Frames a run holds, of kFrameBytes each and kFrameSamples samples.
template <std::size_t kFrameBytes, std::size_t kFrameSamples>
std::size_t RunFrames(const FrameRun& run) {
    const std::size_t frames = std::min(run.frames.size() / kFrameBytes, run.pcm.size() / kFrameSamples);
    return run.erased.empty() ? frames : std::min(frames, run.erased.size());
}

// Items [at, at + N) of a span, as an array.
template <std::size_t N, typename T>
std::array<T, N> Take(std::span<const T> items, std::size_t at) {
    return [&]<std::size_t... i>(std::index_sequence<i...>) { return std::array<T, N>{items[at + i]...}; }(
        std::make_index_sequence<N>());
}

// DecodeFrameGroup: decoders[i] with runs[i], in groups of four and then
// what is left (three, two or one); decode(decoders, runs) takes arrays of
// one group's decoders and runs.
template <typename Decoder, typename Decode>
void InGroupsOfFour(std::span<Decoder* const> decoders, std::span<const FrameRun> runs, Decode&& decode) {
    const std::size_t count = std::min(decoders.size(), runs.size());
    const std::span<Decoder* const> all = decoders.first(count);
    std::size_t done = 0;
    for (; count - done >= 4; done += 4) decode(Take<4>(all, done), Take<4>(runs, done));
    switch (count - done) {
    case 3:
        decode(Take<3>(all, done), Take<3>(runs, done));
        break;
    case 2:
        decode(Take<2>(all, done), Take<2>(runs, done));
        break;
    case 1:
        decode(Take<1>(all, done), Take<1>(runs, done));
        break;
    default:
        break;
    }
}

// A run per decoder (State: a decoder's state, with its DecodeFrame). When a
// decoder stands in the group twice, or `apart` holds for one of them, every
// decoder decodes frame by frame in turn (frame i of each run, then frame
// i + 1); otherwise the frames all runs hold go by together(count), and
// each longer run's rest by rest(f, run, count).
template <std::size_t kFrameBytes, std::size_t kFrameSamples, typename State, std::size_t N, typename Apart,
          typename Together, typename Rest>
void DecodeRuns(const std::array<State*, N>& decoders, const std::array<FrameRun, N>& runs, Apart&& apart,
                Together&& together, Rest&& rest) {
    std::array<std::size_t, N> counts;
    for (std::size_t f = 0; f < N; ++f) counts[f] = RunFrames<kFrameBytes, kFrameSamples>(runs[f]);
    bool frameByFrame = false;
    for (std::size_t f = 0; f < N; ++f) {
        frameByFrame = frameByFrame || apart(*decoders[f]);
        for (std::size_t g = 0; g < f; ++g) frameByFrame = frameByFrame || decoders[f] == decoders[g];
    }
    if (frameByFrame) {
        const std::size_t longest = *std::max_element(counts.begin(), counts.end());
        for (std::size_t i = 0; i < longest; ++i) {
            for (std::size_t f = 0; f < N; ++f) {
                if (i >= counts[f]) continue;
                const FrameRun& run = runs[f];
                decoders[f]->DecodeFrame(run.frames.subspan(i * kFrameBytes).template first<kFrameBytes>(),
                                         run.pcm.subspan(i * kFrameSamples).template first<kFrameSamples>(),
                                         !run.erased.empty() && run.erased[i]);
            }
        }
        return;
    }
    const std::size_t common = *std::min_element(counts.begin(), counts.end());
    together(common);
    for (std::size_t f = 0; f < N; ++f) {
        if (counts[f] == common) continue;
        const FrameRun& run = runs[f];
        rest(f,
             FrameRun{run.frames.subspan(common * kFrameBytes), run.pcm.subspan(common * kFrameSamples),
                      run.erased.empty() ? run.erased : run.erased.subspan(common)},
             counts[f] - common);
    }
}

} // namespace corvane::codecs
