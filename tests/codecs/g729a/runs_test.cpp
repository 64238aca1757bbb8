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
#include "vector_io.h"

namespace corvane::g729a {
namespace {

using test::ReadBytes;
using test::VectorPath;

constexpr const char* kVectors[] = {"algthm", "call_a",  "erasure", "fixed", "lsp",    "lspwarn",
                                    "overflow", "parity", "pitch",   "speech", "tame", "test"};

struct Stream {
    std::string name;
    std::vector<std::uint8_t> bits;
    std::unique_ptr<bool[]> erased; // one flag a frame

    static Stream Load(const std::string& name) {
        Stream s{name, ReadBytes(VectorPath(name + ".g729")), nullptr};
        const std::vector<std::uint8_t> flags =
            name == "erasure" || name == "overflow" ? ReadBytes(VectorPath(name + ".bfi")) : std::vector<std::uint8_t>{};
        s.erased = std::make_unique<bool[]>(s.Frames() + 1);
        for (std::size_t f = 0; f < s.Frames(); ++f) s.erased[f] = f < flags.size() && flags[f] != 0;
        return s;
    }
    std::size_t Frames() const { return bits.size() / kFrameBytes; }
    std::span<const std::uint8_t, kFrameBytes> Frame(std::size_t f) const {
        return std::span<const std::uint8_t, kFrameBytes>(bits.data() + f * kFrameBytes, kFrameBytes);
    }
    // Frames [from, from + count) as a run writing into pcm.
    DecoderState::FrameRun Run(std::size_t from, std::size_t count, std::vector<std::int16_t>& pcm) const {
        return {std::span<const std::uint8_t>(bits).subspan(from * kFrameBytes, count * kFrameBytes),
                std::span<std::int16_t>(pcm).subspan(from * kFrameSamples, count * kFrameSamples),
                std::span<const bool>(erased.get() + from, count)};
    }
};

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
    static const Stream speech = Stream::Load("speech");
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
    const auto mismatch = std::mismatch(alone.pcm.begin(), alone.pcm.end(), runs.pcm.begin(), runs.pcm.end());
    EXPECT_TRUE(mismatch.first == alone.pcm.end() && mismatch.second == runs.pcm.end())
        << what << ": first difference at sample " << (mismatch.first - alone.pcm.begin());
    EXPECT_EQ(alone.texts, runs.texts) << what;
    EXPECT_EQ(alone.after, runs.after) << what << ": the state after the runs differs";
}

constexpr codecs::SimdPath kPaths[] = {codecs::SimdPath::kBaseline, codecs::SimdPath::kAvx2};

// How a stream is cut into calls, the lengths taken in turn until it ends: a
// run of n frames, or 0 for one DecodeFrame call.
struct Schedule {
    const char* name;
    std::vector<std::size_t> lengths;
};

TEST(G729DecodeFrames, RunsDecodeAsFrameByFrame) {
    const Schedule schedules[] = {
        {"runs of 1", {1}},
        {"runs of 2", {2}},
        {"runs of 3", {3}},
        {"a DecodeFrame, then a run of 10", {0, 10}},
        {"mixed, odd and even", {7, 0, 2, 5, 1, 10}},
    };
    for (const char* name : kVectors) {
        const Stream s = Stream::Load(name);
        for (const codecs::SimdPath path : kPaths) {
            const Output alone = DecodeAlone(s, path);
            for (const Schedule& schedule : schedules) {
                Output out;
                out.pcm.resize(s.Frames() * kFrameSamples);
                DecoderState d = MakeDecoder(path, out);
                for (std::size_t f = 0, i = 0; f < s.Frames(); i = (i + 1) % schedule.lengths.size()) {
                    const std::size_t length = schedule.lengths[i];
                    if (length == 0) {
                        d.DecodeFrame(s.Frame(f),
                                      std::span<std::int16_t, kFrameSamples>(out.pcm.data() + f * kFrameSamples,
                                                                             kFrameSamples),
                                      s.erased[f]);
                        ++f;
                        continue;
                    }
                    const std::size_t count = std::min(length, s.Frames() - f);
                    DecoderState::DecodeRuns<1>({&d}, {s.Run(f, count, out.pcm)});
                    f += count;
                }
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
    for (std::size_t i = 0; i < N; ++i) streams[i] = Stream::Load(names[i]);
    std::size_t longest = 0;
    for (const Stream& s : streams) longest = std::max(longest, s.Frames());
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
        for (std::size_t f = 0, k = 0; f < longest; k = (k + 1) % std::size(kLengths)) {
            std::array<DecoderState::FrameRun, N> runs;
            for (std::size_t i = 0; i < N; ++i) {
                const std::size_t from = std::min(f, streams[i].Frames());
                runs[i] = streams[i].Run(from, std::min(kLengths[k], streams[i].Frames() - from), out[i].pcm);
            }
            DecoderState::DecodeRuns<N>(pointers, runs);
            f += kLengths[k];
        }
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
    const Stream a = Stream::Load("speech");
    const Stream b = Stream::Load("erasure");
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

    const std::array<const Stream*, 5> streams{&a, &b, &a, &b, &a};
    std::array<G729Decoder, 5> decoders;
    std::array<G729Decoder*, 5> pointers;
    std::array<std::vector<std::int16_t>, 5> pcm;
    for (std::size_t i = 0; i < 5; ++i) {
        pointers[i] = &decoders[i];
        pcm[i].resize(kFrames * kFrameSamples);
    }
    for (std::size_t f = 0; f < kFrames; f += 10) {
        std::array<G729Decoder::FrameRun, 5> runs;
        for (std::size_t i = 0; i < 5; ++i) runs[i] = streams[i]->Run(f, 10, pcm[i]);
        G729Decoder::DecodeFrameGroup(pointers, runs);
    }
    for (std::size_t i = 0; i < 5; ++i) {
        G729Decoder alone;
        std::vector<std::int16_t> expected(kFrames * kFrameSamples);
        alone.DecodeFrames(std::span<const std::uint8_t>(streams[i]->bits).first(kFrames * kFrameBytes), expected,
                           std::span<const bool>(streams[i]->erased.get(), kFrames));
        EXPECT_EQ(pcm[i], expected) << "decoder " << i;
    }
}

} // namespace
} // namespace corvane::g729a
