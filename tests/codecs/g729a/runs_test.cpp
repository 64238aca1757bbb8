// Runs of frames (DecodeFrames, DecodeFramePairs, DecodeFrameGroup): each
// frame's post-filter finishes inside the next frame's loops, and a run
// flushes its last frame. Every decoder's samples, diagnostics and state
// afterwards must be those of DecodeFrame on each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/g729a/decoder_state.h"
#include "codecs/g729a/g729_decoder.h"
#include "codecs/runs_schedule.h"
#include "vector_io.h"

namespace corvane::g729a {
namespace {

using test::ReadBytes;
using test::VectorPath;

constexpr const char* kVectors[] = {"algthm", "call_a",  "erasure", "fixed", "lsp",    "lspwarn",
                                    "overflow", "parity", "pitch",   "speech", "tame", "test"};

using Stream = runs_test::FrameStream<kFrameBytes, kFrameSamples>;

// A vector, with its erasure flags where it has them.
Stream LoadStream(const std::string& name) {
    const std::vector<std::uint8_t> flags =
        name == "erasure" || name == "overflow" ? ReadBytes(VectorPath(name + ".bfi")) : std::vector<std::uint8_t>{};
    return Stream::Make(name, ReadBytes(VectorPath(name + ".g729")),
                        [&](std::size_t f) { return f < flags.size() && flags[f] != 0; });
}

// What a decoder gave: its samples, its diagnostic texts, and the samples of
// frames decoded one by one after the stream (from the state it was left in).
struct Output {
    std::vector<std::int16_t> pcm;
    std::vector<std::string> texts;
    std::vector<std::int16_t> after;
};

DecoderState MakeDecoder(codecs::SimdPath path, Output& out) {
    DecoderState d;
    d.SetSimdPath(path);
    d.SetDiagnosticHook([&out](std::string_view text) { out.texts.emplace_back(text); });
    return d;
}

// Twenty frames of speech (with a lost one) through DecodeFrame.
void DecodeAfter(DecoderState& decoder, Output& out) {
    static const Stream speech = LoadStream("speech");
    constexpr std::size_t kFrames = 20;
    out.after.resize(kFrames * kFrameSamples);
    for (std::size_t f = 0; f < kFrames; ++f)
        decoder.DecodeFrame(speech.Frame(f),
                            std::span<std::int16_t, kFrameSamples>(out.after.data() + f * kFrameSamples, kFrameSamples),
                            f == 5);
}

Output DecodeAlone(const Stream& s, codecs::SimdPath path) {
    Output out;
    DecoderState d = MakeDecoder(path, out);
    out.pcm.resize(s.Frames() * kFrameSamples);
    for (std::size_t f = 0; f < s.Frames(); ++f)
        d.DecodeFrame(s.Frame(f), std::span<std::int16_t, kFrameSamples>(out.pcm.data() + f * kFrameSamples, kFrameSamples),
                      s.erased[f]);
    DecodeAfter(d, out);
    return out;
}

void ExpectSame(const Output& alone, const Output& runs, const std::string& what) {
    runs_test::ExpectSameSamples(alone.pcm, runs.pcm, what);
    EXPECT_EQ(alone.texts, runs.texts) << what;
    EXPECT_EQ(alone.after, runs.after) << what << ": the state after the runs differs";
}

constexpr codecs::SimdPath kPaths[] = {codecs::SimdPath::kBaseline, codecs::SimdPath::kAvx2};

TEST(G729DecodeFrames, RunsDecodeAsFrameByFrame) {
    const runs_test::Schedule schedules[] = {
        {"runs of 1", {1}},
        {"runs of 2", {2}},
        {"runs of 3", {3}},
        {"a DecodeFrame, then a run of 10", {0, 10}},
        {"mixed, odd and even", {7, 0, 2, 5, 1, 10}},
    };
    for (const char* name : kVectors) {
        const Stream s = LoadStream(name);
        for (const codecs::SimdPath path : kPaths) {
            const Output alone = DecodeAlone(s, path);
            for (const runs_test::Schedule& schedule : schedules) {
                Output out;
                out.pcm.resize(s.Frames() * kFrameSamples);
                DecoderState d = MakeDecoder(path, out);
                runs_test::FollowSchedule(
                    s.Frames(), schedule,
                    [&](std::size_t f) {
                        d.DecodeFrame(s.Frame(f),
                                      std::span<std::int16_t, kFrameSamples>(out.pcm.data() + f * kFrameSamples,
                                                                             kFrameSamples),
                                      s.erased[f]);
                    },
                    [&](std::size_t f, std::size_t count) {
                        DecoderState::DecodeRuns<1>({&d}, {s.Run(f, count, out.pcm)});
                    });
                DecodeAfter(d, out);
                ExpectSame(alone, out,
                           s.name + ", " + schedule.name + ", path " + std::to_string(static_cast<int>(path)));
            }
        }
    }
}

// Several decoders, each with its own stream, decoded together in runs of
// changing lengths until the longest stream ends (a stream that has ended
// gives empty runs, so the others go on with fewer or alone).
template <std::size_t N>
void ExpectGroupDecodesAsAlone(const std::array<const char*, N>& names) {
    constexpr std::size_t kLengths[] = {10, 3, 1, 8};
    std::array<Stream, N> streams;
    std::array<std::size_t, N> frames;
    for (std::size_t i = 0; i < N; ++i) {
        streams[i] = LoadStream(names[i]);
        frames[i] = streams[i].Frames();
    }
    std::string what;
    for (const char* name : names) what += std::string(name) + " ";
    for (const codecs::SimdPath path : kPaths) {
        std::array<Output, N> out;
        std::vector<DecoderState> decoders;
        decoders.reserve(N);
        std::array<DecoderState*, N> pointers;
        for (std::size_t i = 0; i < N; ++i) {
            decoders.push_back(MakeDecoder(path, out[i]));
            pointers[i] = &decoders[i];
            out[i].pcm.resize(streams[i].Frames() * kFrameSamples);
        }
        runs_test::SideBySide<N>(frames, kLengths, [&](const auto& from, const auto& count) {
            std::array<DecoderState::FrameRun, N> runs;
            for (std::size_t i = 0; i < N; ++i) runs[i] = streams[i].Run(from[i], count[i], out[i].pcm);
            DecoderState::DecodeRuns<N>(pointers, runs);
        });
        for (std::size_t i = 0; i < N; ++i) {
            DecodeAfter(decoders[i], out[i]);
            ExpectSame(DecodeAlone(streams[i], path), out[i],
                       what + "stream " + std::to_string(i) + ", path " + std::to_string(static_cast<int>(path)));
        }
    }
}

// The streams cover lost frames, LSP warnings, one vector on two decoders,
// and streams of different lengths.
TEST(G729DecodeFrameRuns, EachDecoderOfAPairDecodesAsAlone) {
    ExpectGroupDecodesAsAlone<2>({"erasure", "speech"});
    ExpectGroupDecodesAsAlone<2>({"lspwarn", "overflow"});
    ExpectGroupDecodesAsAlone<2>({"pitch", "pitch"});
}

TEST(G729DecodeFrameRuns, EachDecoderOfAGroupDecodesAsAlone) {
    ExpectGroupDecodesAsAlone<3>({"tame", "erasure", "lspwarn"});
    ExpectGroupDecodesAsAlone<4>({"speech", "overflow", "lspwarn", "parity"});
    ExpectGroupDecodesAsAlone<4>({"fixed", "fixed", "test", "algthm"});
}

// The public forms: a pair on one decoder decodes the two runs' frames in
// turn, as DecodeFramePair does; a group of five runs as a group of four and
// one alone.
TEST(G729DecodeFrameRuns, PublicPairsAndGroups) {
    const Stream a = LoadStream("speech");
    const Stream b = LoadStream("erasure");
    constexpr std::size_t kFrames = 30;
    std::vector<std::int16_t> expectedA(kFrames * kFrameSamples), expectedB(kFrames * kFrameSamples);
    {
        G729Decoder d;
        for (std::size_t f = 0; f < kFrames; ++f) {
            G729Decoder::DecodeFramePair(
                d, {a.Frame(f), std::span<std::int16_t, kFrameSamples>(expectedA.data() + f * kFrameSamples, kFrameSamples), a.erased[f]},
                d, {b.Frame(f), std::span<std::int16_t, kFrameSamples>(expectedB.data() + f * kFrameSamples, kFrameSamples), b.erased[f]});
        }
    }
    std::vector<std::int16_t> pcmA(expectedA.size()), pcmB(expectedB.size());
    G729Decoder same;
    for (std::size_t f = 0; f < kFrames; f += 10)
        G729Decoder::DecodeFramePairs(same, a.Run(f, 10, pcmA), same, b.Run(f, 10, pcmB));
    EXPECT_EQ(pcmA, expectedA);
    EXPECT_EQ(pcmB, expectedB);

    runs_test::ExpectGroupOfFiveAsAlone<G729Decoder>(
        a, b, kFrames, 10, kFrameSamples, [&](const Stream& s, std::vector<std::int16_t>& expected) {
            G729Decoder alone;
            alone.DecodeFrames(std::span<const std::uint8_t>(s.bytes).first(kFrames * kFrameBytes), expected,
                               std::span<const bool>(s.erased.get(), kFrames));
        });
}

} // namespace
} // namespace corvane::g729a
