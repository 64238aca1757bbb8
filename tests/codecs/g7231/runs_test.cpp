// Runs of frames (DecodeFrames, DecodeFrameGroup): the recursive filters of
// neighbouring subframes, and of up to four decoders, run in the lanes of
// vectors; a lane whose plain sums could leave the 32-bit range goes back to
// the saturating chains. Every decoder's samples and state afterwards must
// be those of DecodeFrame on each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codecs/g7231/decoder_state.h"
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/runs_schedule.h"
#include "slots.h"

namespace corvane::g7231 {
namespace {

using test::Slot;

using Stream = runs_test::FrameStream<kSlotBytes, kFrameSamples>;

// A vector, or "loud" (test::LoudAndRandomSlots); every `erasures`-th frame
// (none for 0) and the four after it erased.
Stream LoadStream(const std::string& name, std::size_t erasures = 0) {
    const std::vector<Slot> slots = name == "loud" ? test::LoudAndRandomSlots() : test::LoadSlots(name + ".g7231");
    std::vector<std::uint8_t> bytes;
    for (const Slot& slot : slots) bytes.insert(bytes.end(), slot.begin(), slot.end());
    return Stream::Make(name, std::move(bytes), [&](std::size_t f) { return erasures != 0 && f % erasures < 5; });
}

// The streams: every vector, call_a with erasures, and the loud and random
// frames (with erasures), whose chains saturate.
std::vector<Stream> Streams() {
    std::vector<Stream> streams;
    for (const char* name : {"call_a_vad", "random_active53", "speech63_vad", "tones_novad"})
        streams.push_back(LoadStream(name));
    streams.push_back(LoadStream("call_a_vad", 97));
    streams.push_back(LoadStream("loud", 61));
    return streams;
}

// The samples of frame f.
std::span<std::int16_t, kFrameSamples> FrameOf(std::vector<std::int16_t>& pcm, std::size_t f) {
    return std::span<std::int16_t, kFrameSamples>(pcm.data() + f * kFrameSamples, kFrameSamples);
}

// What a decoder gave: its samples, and the samples of frames decoded one by
// one after the stream (from the state it was left in).
struct Output {
    std::vector<std::int16_t> pcm;
    std::vector<std::int16_t> after;
};

DecoderState MakeDecoder(codecs::SimdPath path) {
    DecoderState d;
    d.SetSimdPath(path);
    return d;
}

// Thirty frames of speech, a SID and a lost frame, through DecodeFrame.
void DecodeAfter(DecoderState& decoder, Output& out) {
    static const Stream speech = LoadStream("call_a_vad");
    constexpr std::size_t kFrames = 32;
    out.after.resize(kFrames * kFrameSamples);
    for (std::size_t f = 0; f < kFrames; ++f) {
        decoder.DecodeFrame(speech.Frame(f == 30 ? 162 : f), FrameOf(out.after, f), f == 31);
    }
}

Output DecodeAlone(const Stream& s, codecs::SimdPath path) {
    Output out;
    DecoderState d = MakeDecoder(path);
    out.pcm.resize(s.Frames() * kFrameSamples);
    for (std::size_t f = 0; f < s.Frames(); ++f) {
        d.DecodeFrame(s.Frame(f), FrameOf(out.pcm, f), s.erased[f]);
    }
    DecodeAfter(d, out);
    return out;
}

void ExpectSame(const Output& alone, const Output& runs, const std::string& what) {
    runs_test::ExpectSameSamples(alone.pcm, runs.pcm, what);
    EXPECT_EQ(alone.after, runs.after) << what << ": the state after the runs differs";
}

constexpr codecs::SimdPath kPaths[] = {codecs::SimdPath::kBaseline, codecs::SimdPath::kAvx2};

std::string PathName(codecs::SimdPath path) { return path == codecs::SimdPath::kAvx2 ? "AVX2" : "baseline"; }

TEST(G7231DecodeFrames, RunsDecodeAsFrameByFrame) {
    const runs_test::Schedule schedules[] = {
        {"runs of 1", {1}},
        {"runs of 5 (a block)", {5}},
        {"a DecodeFrame, then a run of 2", {0, 2}},
        {"mixed", {7, 0, 3, 5, 1, 13}},
    };
    for (const Stream& s : Streams()) {
        for (const codecs::SimdPath path : kPaths) {
            const Output alone = DecodeAlone(s, path);
            for (const runs_test::Schedule& schedule : schedules) {
                Output out;
                out.pcm.resize(s.Frames() * kFrameSamples);
                DecoderState d = MakeDecoder(path);
                auto frame = [&](std::size_t f) { d.DecodeFrame(s.Frame(f), FrameOf(out.pcm, f), s.erased[f]); };
                auto run = [&](std::size_t f, std::size_t count) {
                    DecoderState::DecodeRuns<1>({&d}, {s.Run(f, count, out.pcm)});
                };
                runs_test::FollowSchedule(s.Frames(), schedule, frame, run);
                DecodeAfter(d, out);
                ExpectSame(alone, out, s.name + ", " + schedule.name + ", " + PathName(path));
            }
        }
    }
}

// Several decoders, each with its own stream, decoded together in runs of
// changing lengths until the longest stream ends (a stream that has ended
// gives empty runs, so the others go on with fewer or alone). `paths[i]` is
// decoder i's path: the lanes take AVX2 only when every decoder has it.
template <std::size_t N>
void ExpectGroupDecodesAsAlone(const std::vector<Stream>& all, const std::array<std::size_t, N>& which,
                               const std::array<codecs::SimdPath, N>& paths) {
    constexpr std::size_t kLengths[] = {5, 3, 1, 8};
    std::array<std::size_t, N> frames;
    std::string what;
    for (std::size_t i = 0; i < N; ++i) {
        frames[i] = all[which[i]].Frames();
        what += all[which[i]].name + " (" + PathName(paths[i]) + ") ";
    }
    std::array<Output, N> out;
    std::vector<DecoderState> decoders;
    decoders.reserve(N);
    std::array<DecoderState*, N> pointers;
    for (std::size_t i = 0; i < N; ++i) {
        decoders.push_back(MakeDecoder(paths[i]));
        pointers[i] = &decoders[i];
        out[i].pcm.resize(all[which[i]].Frames() * kFrameSamples);
    }
    runs_test::SideBySide<N>(frames, kLengths, [&](const auto& from, const auto& count) {
        std::array<DecoderState::FrameRun, N> runs;
        for (std::size_t i = 0; i < N; ++i) runs[i] = all[which[i]].Run(from[i], count[i], out[i].pcm);
        DecoderState::DecodeRuns<N>(pointers, runs);
    });
    for (std::size_t i = 0; i < N; ++i) {
        DecodeAfter(decoders[i], out[i]);
        ExpectSame(DecodeAlone(all[which[i]], paths[i]), out[i], what + "stream " + std::to_string(i));
    }
}

// Streams of different lengths, with erasures and saturating chains, the
// same stream on several decoders, and decoders on different paths.
TEST(G7231DecodeFrameGroup, EachDecoderOfAGroupDecodesAsAlone) {
    const std::vector<Stream> all = Streams();
    for (const codecs::SimdPath path : kPaths) {
        ExpectGroupDecodesAsAlone<2>(all, {5, 3}, {path, path});
        ExpectGroupDecodesAsAlone<3>(all, {1, 4, 2}, {path, path, path});
        ExpectGroupDecodesAsAlone<4>(all, {0, 5, 4, 3}, {path, path, path, path});
        ExpectGroupDecodesAsAlone<4>(all, {5, 5, 1, 5}, {path, path, path, path});
    }
    using codecs::SimdPath;
    ExpectGroupDecodesAsAlone<4>(all, {5, 0, 2, 4},
                                 {SimdPath::kAvx2, SimdPath::kBaseline, SimdPath::kAvx2, SimdPath::kAvx2});
}

// The public forms: a group of five runs decodes as a group of four and one
// alone; a decoder that stands in a group twice decodes its two runs' frames
// in turn, frame by frame; one with the direct sums off decodes frame by
// frame beside the others.
TEST(G7231DecodeFrameGroup, PublicGroups) {
    const Stream a = LoadStream("call_a_vad", 23);
    const Stream b = LoadStream("loud");
    constexpr std::size_t kFrames = 60;
    constexpr std::size_t kRun = 5;
    auto slot = [](const Stream& s, std::size_t f) { return s.Frame(f); };

    std::vector<std::int16_t> expectedA(kFrames * kFrameSamples), expectedB(kFrames * kFrameSamples);
    {
        G7231Decoder d;
        for (std::size_t f = 0; f < kFrames; ++f) {
            d.DecodeFrame(slot(a, f), FrameOf(expectedA, f), a.erased[f]);
            d.DecodeFrame(slot(b, f), FrameOf(expectedB, f), b.erased[f]);
        }
    }
    std::vector<std::int16_t> pcmA(expectedA.size()), pcmB(expectedB.size());
    G7231Decoder same;
    const std::array<G7231Decoder*, 2> twice{&same, &same};
    for (std::size_t f = 0; f < kFrames; f += kRun) {
        const std::array<G7231Decoder::FrameRun, 2> runs{a.Run(f, kRun, pcmA), b.Run(f, kRun, pcmB)};
        G7231Decoder::DecodeFrameGroup(twice, runs);
    }
    EXPECT_EQ(pcmA, expectedA);
    EXPECT_EQ(pcmB, expectedB);

    runs_test::ExpectGroupOfFiveAsAlone<G7231Decoder>(
        a, b, kFrames, kRun, kFrameSamples, [&](const Stream& s, std::vector<std::int16_t>& expected) {
            G7231Decoder alone;
            for (std::size_t f = 0; f < kFrames; ++f) alone.DecodeFrame(slot(s, f), FrameOf(expected, f), s.erased[f]);
        });

    DecoderState chains;
    chains.EnableDirectSums(false);
    DecoderState direct;
    std::vector<std::int16_t> chainsPcm(expectedB.size()), directPcm(expectedA.size());
    for (std::size_t f = 0; f < kFrames; f += kRun)
        DecoderState::DecodeRuns<2>({&chains, &direct}, {b.Run(f, kRun, chainsPcm), a.Run(f, kRun, directPcm)});
    G7231Decoder aloneB;
    std::vector<std::int16_t> expected(kFrames * kFrameSamples);
    for (std::size_t f = 0; f < kFrames; ++f) aloneB.DecodeFrame(slot(b, f), FrameOf(expected, f), b.erased[f]);
    EXPECT_EQ(chainsPcm, expected);
    G7231Decoder aloneA;
    for (std::size_t f = 0; f < kFrames; ++f) aloneA.DecodeFrame(slot(a, f), FrameOf(expected, f), a.erased[f]);
    EXPECT_EQ(directPcm, expected);
}

} // namespace
} // namespace corvane::g7231
