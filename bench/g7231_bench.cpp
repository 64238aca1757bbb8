// One hour of 5.3 kbit/s G.723.1 speech (120000 frames of 30 ms, looping the
// active frames of the call_a_vad vector) decoded on one core. The
// allocations counter must stay 0: decoding allocates nothing.
// bench/g7231-vs-ffmpeg runs this next to FFmpeg's G.723.1 decoder.
// BM_G7231DecodeHour53Chains decodes the same with every filter chain run
// through the saturating operators (the direct sums off): the gain of the
// direct sums is its time over BM_G7231DecodeHour53's (bench/README.md).
// BM_G7231DecodeHour53Baseline decodes on the SSE2 baseline (the AVX2 copies
// off): the gain of those copies, on a processor that has AVX2.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <span>
#include <vector>

#include "allocation_counter.h"
#include "codecs/g7231/decoder_state.h"
#include "codecs/g7231/g7231_decoder.h"
#include "streams.h"

namespace {

using corvane::g7231::kFrameSamples;
using corvane::g7231::kSlotBytes;

constexpr std::size_t kHourFrames = 120000; // 3600 s of 30 ms frames

// The active (5.3 kbit/s) frames of call_a_vad.
const std::vector<std::uint8_t>& ActiveFrames() {
    static const std::vector<std::uint8_t> frames = [] {
        const auto path = std::filesystem::path(CORVANE_TEST_DATA_DIR) / "vectors" / "g7231" / "call_a_vad.g7231";
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::uint8_t> active;
        for (std::size_t at = 0; at + kSlotBytes <= all.size(); at += kSlotBytes) {
            if ((all[at] & 3) == 1) active.insert(active.end(), all.begin() + at, all.begin() + at + kSlotBytes);
        }
        return active;
    }();
    return frames;
}

void DecodeHour53(benchmark::State& state, bool directSums,
                  corvane::codecs::SimdPath path = corvane::codecs::BestSimdPath()) {
    const std::vector<std::uint8_t>& frames = ActiveFrames();
    const std::size_t count = frames.size() / kSlotBytes;
    if (count == 0) {
        state.SkipWithError("no G.723.1 vectors found");
        return;
    }
    std::array<std::int16_t, kFrameSamples> pcm{};
    std::int64_t allocated = 0;
    for (auto _ : state) {
        corvane::g7231::DecoderState decoder;
        decoder.EnableDirectSums(directSums);
        decoder.SetSimdPath(path);
        std::int64_t checksum = 0;
        const std::int64_t before = corvane::testing::AllocationCount();
        for (std::size_t f = 0, i = 0; f < kHourFrames; ++f, i = i + 1 == count ? 0 : i + 1) {
            const std::span<const std::uint8_t, kSlotBytes> slot(frames.data() + i * kSlotBytes, kSlotBytes);
            decoder.DecodeFrame(slot, pcm, false);
            checksum += pcm[f % pcm.size()];
        }
        allocated += corvane::testing::AllocationCount() - before;
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["realtime_x"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_G7231DecodeHour53(benchmark::State& state) { DecodeHour53(state, true); }
BENCHMARK(BM_G7231DecodeHour53)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_G7231DecodeHour53Chains(benchmark::State& state) { DecodeHour53(state, false); }
BENCHMARK(BM_G7231DecodeHour53Chains)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_G7231DecodeHour53Baseline(benchmark::State& state) {
    DecodeHour53(state, true, corvane::codecs::SimdPath::kBaseline);
}
BENCHMARK(BM_G7231DecodeHour53Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// N streams of an hour each (bench::StreamsHour), by runs of frames (the
// argument; five is the block layer's run): one stream by DecodeFrames,
// several by DecodeFrameGroup. The time is for all N hours; `path` the
// instructions of every decoder.
template <std::size_t N>
void StreamsHour53(benchmark::State& state, corvane::codecs::SimdPath path = corvane::codecs::BestSimdPath()) {
    using corvane::g7231::DecoderState;
    std::array<DecoderState, N> decoders;
    std::array<DecoderState*, N> pointers;
    for (std::size_t s = 0; s < N; ++s) {
        decoders[s].SetSimdPath(path);
        pointers[s] = &decoders[s];
    }
    corvane::bench::StreamsHour<N, kSlotBytes, kFrameSamples>(
        state, ActiveFrames(), kHourFrames,
        [&](const std::array<DecoderState::FrameRun, N>& runs) { DecoderState::DecodeRuns<N>(pointers, runs); });
}

void BM_G7231DecodeHour53Runs(benchmark::State& state) { StreamsHour53<1>(state); }
BENCHMARK(BM_G7231DecodeHour53Runs)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_G7231FourHours53Grouped(benchmark::State& state) { StreamsHour53<4>(state); }
BENCHMARK(BM_G7231FourHours53Grouped)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_G7231FourHours53GroupedBaseline(benchmark::State& state) {
    StreamsHour53<4>(state, corvane::codecs::SimdPath::kBaseline);
}
BENCHMARK(BM_G7231FourHours53GroupedBaseline)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
