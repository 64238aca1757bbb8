// N streams of an hour each, decoded by runs of frames, for the codec
// benchmarks: stream s starts s/N of the loop of frames further on, so that
// the decoders never hold the same state.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/frame_run.h"

namespace corvane::bench {

// `hourFrames` frames of each of N streams from the loop `frames` (of
// kFrameBytes each, kFrameSamples samples), by runs of state.range(0)
// frames: decode(runs) decodes one run of each stream. The time is for all
// N hours.
template <std::size_t N, std::size_t kFrameBytes, std::size_t kFrameSamples, typename Decode>
void StreamsHour(benchmark::State& state, const std::vector<std::uint8_t>& frames, std::size_t hourFrames,
                 Decode&& decode) {
    const auto run = static_cast<std::size_t>(state.range(0));
    const std::size_t count = frames.size() / kFrameBytes / run * run;
    if (count == 0) {
        state.SkipWithError("no vectors found");
        return;
    }
    std::array<std::vector<std::int16_t>, N> pcm;
    for (std::vector<std::int16_t>& p : pcm) p.resize(run * kFrameSamples);
    for (auto _ : state) {
        std::int64_t checksum = 0;
        std::array<std::size_t, N> at;
        for (std::size_t s = 0; s < N; ++s) at[s] = count / run * s / N * run;
        for (std::size_t f = 0; f < hourFrames; f += run) {
            std::array<codecs::FrameRun, N> runs;
            for (std::size_t s = 0; s < N; ++s) {
                runs[s] = {std::span<const std::uint8_t>(frames.data() + at[s] * kFrameBytes, run * kFrameBytes),
                           pcm[s]};
                at[s] = at[s] + run == count ? 0 : at[s] + run;
            }
            decode(runs);
            for (std::size_t s = 0; s < N; ++s) checksum += pcm[s][f % pcm[s].size()];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(N * hourFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace corvane::bench
