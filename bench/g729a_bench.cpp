// One hour of G.729A speech (360000 frames, looping the frames of the
// speech and call_a vectors) decoded on one core, by this decoder and, when
// the library is installed, by bcg729 for comparison. Times are CPU times,
// so that other work on the machine disturbs the comparison less;
// bench/g729a-vs-bcg729 prints the ratio. BM_G729aHourCorvaneUnstaged
// decodes with the synthesis run apart from the post-filter instead of inside
// its loops: the gain of the staged form is its time over
// BM_G729aHourCorvane's (bench/README.md). BM_G729aHourCorvaneBaseline decodes
// on the SSE2 baseline (the AVX2 copies of the filters off): the gain of
// those copies, on a processor that has AVX2. BM_G729aTwoHoursCorvane and
// ...Paired decode two streams side by side, by DecodeFrame or by
// DecodeFramePair. ...Runs decode by runs of ten frames (DecodeFrames,
// DecodeFramePairs), and the FourHours benchmarks four streams by
// DecodeFrame, by runs, and grouped by DecodeFrameGroup.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "codecs/g729a/decoder_state.h"
#include "codecs/g729a/g729_decoder.h"
#include "streams.h"

#ifdef CORVANE_HAVE_BCG729
extern "C" {
#include <bcg729/decoder.h>
}
#endif

namespace {

constexpr std::size_t kHourFrames = 360000; // 3600 s of 10 ms frames

std::vector<std::uint8_t> ReadVector(const char* name) {
    const auto path = std::filesystem::path(CORVANE_TEST_DATA_DIR) / "vectors" / "g729a" / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frames of speech.g729 followed by those of call_a.g729.
const std::vector<std::uint8_t>& Frames() {
    static const std::vector<std::uint8_t> frames = [] {
        std::vector<std::uint8_t> all = ReadVector("speech.g729");
        const std::vector<std::uint8_t> call = ReadVector("call_a.g729");
        all.insert(all.end(), call.begin(), call.end());
        all.resize(all.size() / corvane::g729a::kFrameBytes * corvane::g729a::kFrameBytes);
        return all;
    }();
    return frames;
}

template <typename DecodeOne>
void DecodeHour(benchmark::State& state, DecodeOne decodeOne) {
    const std::vector<std::uint8_t>& frames = Frames();
    const std::size_t count = frames.size() / corvane::g729a::kFrameBytes;
    if (count == 0) {
        state.SkipWithError("no G.729A vectors found");
        return;
    }
    std::array<std::int16_t, corvane::g729a::kFrameSamples> pcm{};
    for (auto _ : state) {
        std::int64_t checksum = 0;
        for (std::size_t f = 0, i = 0; f < kHourFrames; ++f, i = i + 1 == count ? 0 : i + 1) {
            decodeOne(frames.data() + i * corvane::g729a::kFrameBytes, pcm);
            checksum += pcm[f % pcm.size()];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kHourFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_G729aHourCorvane(benchmark::State& state) {
    corvane::g729a::G729Decoder decoder;
    DecodeHour(state, [&](const std::uint8_t* frame, std::array<std::int16_t, corvane::g729a::kFrameSamples>& pcm) {
        decoder.DecodeFrame(
            std::span<const std::uint8_t, corvane::g729a::kFrameBytes>(frame, corvane::g729a::kFrameBytes), pcm, false);
    });
}
BENCHMARK(BM_G729aHourCorvane)->Unit(benchmark::kMillisecond);

void BM_G729aHourCorvaneUnstaged(benchmark::State& state) {
    corvane::g729a::DecoderState decoder;
    decoder.EnableStagedPostFilter(false);
    DecodeHour(state, [&](const std::uint8_t* frame, std::array<std::int16_t, corvane::g729a::kFrameSamples>& pcm) {
        decoder.DecodeFrame(
            std::span<const std::uint8_t, corvane::g729a::kFrameBytes>(frame, corvane::g729a::kFrameBytes), pcm, false);
    });
}
BENCHMARK(BM_G729aHourCorvaneUnstaged)->Unit(benchmark::kMillisecond);

void BM_G729aHourCorvaneBaseline(benchmark::State& state) {
    corvane::g729a::DecoderState decoder;
    decoder.SetSimdPath(corvane::codecs::SimdPath::kBaseline);
    DecodeHour(state, [&](const std::uint8_t* frame, std::array<std::int16_t, corvane::g729a::kFrameSamples>& pcm) {
        decoder.DecodeFrame(
            std::span<const std::uint8_t, corvane::g729a::kFrameBytes>(frame, corvane::g729a::kFrameBytes), pcm, false);
    });
}
BENCHMARK(BM_G729aHourCorvaneBaseline)->Unit(benchmark::kMillisecond);

// Two streams of an hour each (the frames of the loop, the second stream
// half the loop further on), frame by frame: two DecodeFrame calls, or one
// DecodeFramePair. The time is for both hours.
template <bool kPaired>
void TwoStreamsHour(benchmark::State& state) {
    using corvane::g729a::G729Decoder;
    using corvane::g729a::kFrameBytes;
    using corvane::g729a::kFrameSamples;
    const std::vector<std::uint8_t>& frames = Frames();
    const std::size_t count = frames.size() / kFrameBytes;
    if (count == 0) {
        state.SkipWithError("no G.729A vectors found");
        return;
    }
    G729Decoder first, second;
    std::array<std::int16_t, kFrameSamples> firstPcm{}, secondPcm{};
    auto frame = [&](std::size_t i) { return std::span<const std::uint8_t, kFrameBytes>(frames.data() + i * kFrameBytes, kFrameBytes); };
    for (auto _ : state) {
        std::int64_t checksum = 0;
        for (std::size_t f = 0, i = 0, j = count / 2; f < kHourFrames;
             ++f, i = i + 1 == count ? 0 : i + 1, j = j + 1 == count ? 0 : j + 1) {
            if constexpr (kPaired) {
                G729Decoder::DecodeFramePair(first, {frame(i), firstPcm, false}, second, {frame(j), secondPcm, false});
            } else {
                first.DecodeFrame(frame(i), firstPcm, false);
                second.DecodeFrame(frame(j), secondPcm, false);
            }
            checksum += firstPcm[f % kFrameSamples] + secondPcm[f % kFrameSamples];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        2.0 * static_cast<double>(kHourFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_G729aTwoHoursCorvane(benchmark::State& state) { TwoStreamsHour<false>(state); }
BENCHMARK(BM_G729aTwoHoursCorvane)->Unit(benchmark::kMillisecond);

void BM_G729aTwoHoursCorvanePaired(benchmark::State& state) { TwoStreamsHour<true>(state); }
BENCHMARK(BM_G729aTwoHoursCorvanePaired)->Unit(benchmark::kMillisecond);

// One hour by runs of frames (DecodeFrames; ten frames is the block layer's
// run, the argument): each frame's post-filter finishes inside the next
// frame's loops.
void BM_G729aHourCorvaneRuns(benchmark::State& state) {
    using corvane::g729a::kFrameBytes;
    using corvane::g729a::kFrameSamples;
    const auto run = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t>& frames = Frames();
    const std::size_t count = frames.size() / kFrameBytes / run * run;
    if (count == 0) {
        state.SkipWithError("no G.729A vectors found");
        return;
    }
    corvane::g729a::G729Decoder decoder;
    std::vector<std::int16_t> pcm(run * kFrameSamples);
    for (auto _ : state) {
        std::int64_t checksum = 0;
        for (std::size_t f = 0, i = 0; f < kHourFrames; f += run, i = i + run == count ? 0 : i + run) {
            decoder.DecodeFrames(std::span<const std::uint8_t>(frames.data() + i * kFrameBytes, run * kFrameBytes), pcm);
            checksum += pcm[f % pcm.size()];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kHourFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G729aHourCorvaneRuns)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// N streams of an hour each (bench::StreamsHour), by runs of frames (the
// argument): each stream by its own DecodeFrames (kTogether false), or all N
// together (DecodeFramePairs for two, DecodeFrameGroup for more). The time
// is for all N hours.
template <std::size_t N, bool kTogether>
void StreamsHourRuns(benchmark::State& state) {
    using corvane::g729a::G729Decoder;
    std::array<G729Decoder, N> decoders;
    std::array<G729Decoder*, N> pointers;
    for (std::size_t s = 0; s < N; ++s) pointers[s] = &decoders[s];
    corvane::bench::StreamsHour<N, corvane::g729a::kFrameBytes, corvane::g729a::kFrameSamples>(
        state, Frames(), kHourFrames, [&](const std::array<G729Decoder::FrameRun, N>& runs) {
            if constexpr (!kTogether) {
                for (std::size_t s = 0; s < N; ++s) decoders[s].DecodeFrames(runs[s].frames, runs[s].pcm);
            } else if constexpr (N == 2) {
                G729Decoder::DecodeFramePairs(decoders[0], runs[0], decoders[1], runs[1]);
            } else {
                G729Decoder::DecodeFrameGroup(pointers, runs);
            }
        });
}

void BM_G729aTwoHoursCorvanePairedRuns(benchmark::State& state) { StreamsHourRuns<2, true>(state); }
BENCHMARK(BM_G729aTwoHoursCorvanePairedRuns)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Four streams: each by DecodeFrame, or grouped by DecodeFrameGroup.
void BM_G729aFourHoursCorvane(benchmark::State& state) {
    using corvane::g729a::G729Decoder;
    using corvane::g729a::kFrameBytes;
    using corvane::g729a::kFrameSamples;
    const std::vector<std::uint8_t>& frames = Frames();
    const std::size_t count = frames.size() / kFrameBytes;
    if (count == 0) {
        state.SkipWithError("no G.729A vectors found");
        return;
    }
    std::array<G729Decoder, 4> decoders;
    std::array<std::int16_t, kFrameSamples> pcm{};
    for (auto _ : state) {
        std::int64_t checksum = 0;
        std::array<std::size_t, 4> at{0, count / 4, count / 2, count * 3 / 4};
        for (std::size_t f = 0; f < kHourFrames; ++f) {
            for (std::size_t s = 0; s < 4; ++s) {
                decoders[s].DecodeFrame(std::span<const std::uint8_t, kFrameBytes>(frames.data() + at[s] * kFrameBytes, kFrameBytes), pcm, false);
                at[s] = at[s] + 1 == count ? 0 : at[s] + 1;
                checksum += pcm[f % kFrameSamples];
            }
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        4.0 * static_cast<double>(kHourFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G729aFourHoursCorvane)->Unit(benchmark::kMillisecond);

void BM_G729aFourHoursCorvaneRuns(benchmark::State& state) { StreamsHourRuns<4, false>(state); }
BENCHMARK(BM_G729aFourHoursCorvaneRuns)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_G729aFourHoursCorvaneGrouped(benchmark::State& state) { StreamsHourRuns<4, true>(state); }
BENCHMARK(BM_G729aFourHoursCorvaneGrouped)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

#ifdef CORVANE_HAVE_BCG729
void BM_G729aHourBcg729(benchmark::State& state) {
    bcg729DecoderChannelContextStruct* context = initBcg729DecoderChannel();
    DecodeHour(state, [&](const std::uint8_t* frame, std::array<std::int16_t, corvane::g729a::kFrameSamples>& pcm) {
        bcg729Decoder(context, frame, static_cast<std::uint8_t>(corvane::g729a::kFrameBytes), 0, 0, 0, pcm.data());
    });
    closeBcg729DecoderChannel(context);
}
BENCHMARK(BM_G729aHourBcg729)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
