// Whole-decoder behaviour: LSP warnings through the diagnostic hook, Reset
// restoring every field, decoders not sharing state, and two decoders'
// frames decoded together.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codecs/g729a/decoder_state.h"
#include "codecs/g729a/g729_decoder.h"
#include "frame_builder.h"
#include "vector_io.h"

namespace corvane::g729a {
namespace {

using test::ReadBytes;
using test::ReadPcm;
using test::VectorPath;

// An encoded stream held in memory with its loss flags. Tests also build or edit one by hand;
// `badFrames` must then be empty or have an entry for each frame, since Bad() checks only for
// emptiness before indexing.
struct Stream {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint8_t> badFrames; // empty: every frame good

    // Without `withBadFrames` the flags stay empty even if the vector has a .bfi file, so the
    // caller must know which vectors need it.
    static Stream Load(const std::string& name, bool withBadFrames = false) {
        Stream s{ReadBytes(VectorPath(name + ".g729")), {}};
        if (withBadFrames) s.badFrames = ReadBytes(VectorPath(name + ".bfi"));
        return s;
    }
    std::size_t Frames() const { return bits.size() / kFrameBytes; }
    // A view into `bits`, not a copy: f must be below Frames(), and the view ends with the stream
    // or with any change to the size of `bits`.
    std::span<const std::uint8_t, kFrameBytes> Frame(std::size_t f) const {
        return std::span<const std::uint8_t, kFrameBytes>(bits.data() + f * kFrameBytes, kFrameBytes);
    }
    bool Bad(std::size_t f) const { return !badFrames.empty() && badFrames[f] != 0; }
};

// Carries on from whatever state the decoder is in and leaves it in the state after the last
// frame; the reset tests depend on that. `count` must not exceed stream.Frames().
std::vector<std::int16_t> DecodeFrames(G729Decoder& decoder, const Stream& stream, std::size_t count) {
    std::vector<std::int16_t> pcm(count * kFrameSamples);
    for (std::size_t f = 0; f < count; ++f)
        decoder.DecodeFrame(stream.Frame(f),
                            std::span<std::int16_t, kFrameSamples>(pcm.data() + f * kFrameSamples, kFrameSamples),
                            stream.Bad(f));
    return pcm;
}

std::vector<std::int16_t> Decode(G729Decoder& decoder, const Stream& stream) {
    return DecodeFrames(decoder, stream, stream.Frames());
}

// The do-nothing hook takes the warnings and drops their text, for tests that compare samples
// only.
G729Decoder QuietDecoder() {
    G729Decoder decoder;
    decoder.SetDiagnosticHook([](std::string_view) {});
    return decoder;
}

TEST(G729Diagnostics, LspWarningsReachTheHookInOrder) {
    const Stream stream = Stream::Load("lspwarn");
    const std::vector<std::uint8_t> expected = ReadBytes(VectorPath("lspwarn.stdout.txt"));
    G729Decoder decoder;
    std::string captured;
    int calls = 0;
    // The pieces are joined in the order of the calls, so the comparison below checks text and
    // order together but not where one call ends and the next begins.
    decoder.SetDiagnosticHook([&](std::string_view text) {
        captured += text;
        ++calls;
    });
    Decode(decoder, stream);
    EXPECT_EQ(captured, std::string(expected.begin(), expected.end()));
    EXPECT_GT(calls, 0);
    // Makes sure the vector does provoke the high-LSP warning, so that the comparison cannot be
    // satisfied by a text without it.
    EXPECT_NE(captured.find(kLspHighWarning), std::string::npos);
}

TEST(G729Diagnostics, WithoutAHookTheLibraryWritesNothing) {
    const Stream stream = Stream::Load("lspwarn");
    G729Decoder silent;
    G729Decoder emptied;
    // Assigned only to be replaced: the empty hook on the next line must displace it, and any call
    // that still reaches it fails the test.
    emptied.SetDiagnosticHook([](std::string_view) { FAIL() << "replaced hook still called"; });
    emptied.SetDiagnosticHook({});
    // Capture starts after loading and hook setup, so only output written while decoding counts.
    // Each capture lasts until its GetCaptured call below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Decode(silent, stream);
    Decode(emptied, stream);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(G729Diagnostics, ConcealedFramesWriteNoWarning) {
    Stream stream = Stream::Load("lspwarn");
    // The same bits make a decoder warn when their frames are good, as
    // LspWarningsReachTheHookInOrder shows; here each frame is flagged lost, so the flags alone
    // account for the silence.
    stream.badFrames.assign(stream.Frames(), 1);
    G729Decoder decoder;
    std::string captured;
    decoder.SetDiagnosticHook([&](std::string_view text) { captured += text; });
    Decode(decoder, stream);
    EXPECT_EQ(captured, "");
}

// A stream that leaves every part of the state away from its initial value:
// speech with strong pitch gains, LSP clamps and erased frames drawing random
// pulses.
Stream DirtyingStream() {
    Stream s = Stream::Load("speech");
    // Cutting at a multiple of kFrameBytes keeps the stream appended below aligned to frames: its
    // first frame becomes frame 200.
    s.bits.resize(200 * kFrameBytes);
    const Stream warn = Stream::Load("lspwarn");
    s.bits.insert(s.bits.end(), warn.bits.begin(), warn.bits.end());
    // The flags are sized after the append so that they cover both parts. The ten lost frames, 150
    // to 159, fall in the speech part, with good frames on either side.
    s.badFrames.assign(s.Frames(), 0);
    for (std::size_t f = 150; f < 160; ++f) s.badFrames[f] = 1;
    return s;
}

// After Reset the decoder must behave exactly as a new one, whatever came
// before: each follow-up stream exercises different fields of the state.
struct ResetCase {
    const char* name;
    Stream followUp;
};

// Each case decodes a follow-up stream three ways: on a new decoder for the expected samples, on a
// dirtied decoder without Reset as a control, and on a dirtied decoder after Reset. Only the last
// must match the first.
TEST(G729Reset, RestoresEveryField) {
    test::Frame shortLag{};
    {
        // Pitch delay 25 (shorter than a subframe, so the fixed codebook is
        // sharpened) with the largest pitch gain: the sharpening factor
        // reaches its maximum unless Reset brings it back to 0.2.
        FrameParameters p;
        p.lspFirst = 5;
        p.lspSecond = 0x123;
        p.subframe[0] = {17, 0x0ABC, 5, 5};
        p.parity = 1; // 17 = 0b00010001: one counted bit
        p.subframe[1] = {8, 0x1234, 10, 5};
        shortLag = test::PackFrame(p);
    }
    // The same frame three times over, so that state left by one copy can act on the next. The
    // flags stay empty: each copy is decoded as a good frame.
    Stream sharpening;
    for (int i = 0; i < 3; ++i)
        for (std::uint8_t byte : shortLag) sharpening.bits.push_back(byte);

    Stream lostStart = Stream::Load("speech");
    lostStart.bits.resize(20 * kFrameBytes);
    lostStart.badFrames.assign(20, 0);
    // With the first two frames lost, concealment has no received frame to build on and must work
    // from the values that Reset restores.
    lostStart.badFrames[0] = lostStart.badFrames[1] = 1;

    const ResetCase cases[] = {
        {"speech", Stream::Load("speech")},
        {"erasure (random pulses, gain memory)", Stream::Load("erasure", true)},
        {"short pitch delay (sharpening)", sharpening},
        {"first frames lost (last gains, fallback lag)", lostStart},
    };
    const Stream dirty = DirtyingStream();
    for (const ResetCase& c : cases) {
        G729Decoder fresh = QuietDecoder();
        const std::vector<std::int16_t> expected = Decode(fresh, c.followUp);

        G729Decoder reused = QuietDecoder();
        // The control uses its own decoder, leaving `reused` untouched. If its output equalled
        // `expected`, the checks below would pass even with a Reset that did nothing, so the
        // assertion after it ends the test.
        const std::vector<std::int16_t> withoutReset = [&] {
            G729Decoder d = QuietDecoder();
            Decode(d, dirty);
            return Decode(d, c.followUp);
        }();
        ASSERT_NE(withoutReset, expected) << c.name << ": the dirtying stream changes nothing";

        Decode(reused, dirty);
        reused.Reset();
        EXPECT_EQ(Decode(reused, c.followUp), expected) << c.name;
        // And once more: a second pass over the same stream after Reset.
        reused.Reset();
        EXPECT_EQ(Decode(reused, c.followUp), expected) << c.name << ", second pass";
    }
}

// Compares with the reference samples rather than with a new decoder's, so an initial state that
// is wrong in the same way after construction and after Reset would still be caught.
TEST(G729Reset, FromResetMatchesTheReferenceOnErasures) {
    const Stream erasure = Stream::Load("erasure", true);
    G729Decoder decoder = QuietDecoder();
    Decode(decoder, DirtyingStream());
    decoder.Reset();
    EXPECT_EQ(Decode(decoder, erasure), ReadPcm(VectorPath("erasure.pcm")));
}

TEST(G729Decoder, DecodersDoNotShareState) {
    const Stream a = Stream::Load("speech");
    const Stream b = Stream::Load("erasure", true);
    const std::size_t frames = std::min(a.Frames(), b.Frames());

    G729Decoder first = QuietDecoder();
    G729Decoder second = QuietDecoder();
    std::vector<std::int16_t> outA(frames * kFrameSamples), outB(frames * kFrameSamples);
    // The calls alternate frame by frame, so anything shared would be altered by the other stream
    // between two frames of the same one. Decoding each stream in one go afterwards gives the
    // samples to compare with.
    for (std::size_t f = 0; f < frames; ++f) {
        first.DecodeFrame(a.Frame(f),
                          std::span<std::int16_t, kFrameSamples>(outA.data() + f * kFrameSamples, kFrameSamples),
                          a.Bad(f));
        second.DecodeFrame(b.Frame(f),
                           std::span<std::int16_t, kFrameSamples>(outB.data() + f * kFrameSamples, kFrameSamples),
                           b.Bad(f));
    }
    G729Decoder solo = QuietDecoder();
    EXPECT_EQ(outA, DecodeFrames(solo, a, frames));
    // Reusing `solo` for the second stream relies on Reset, which the G729Reset tests check.
    solo.Reset();
    EXPECT_EQ(outB, DecodeFrames(solo, b, frames));
}

TEST(G729Decoder, AllZeroFrameIsAnOrdinaryFrame) {
    // Ten zero bytes fail the parity check but are not an erasure: the
    // concealed decoding of the same frame differs.
    const test::Frame zeros{};
    G729Decoder good = QuietDecoder(), concealed = QuietDecoder();
    std::array<std::int16_t, kFrameSamples> goodPcm{}, concealedPcm{};
    // Each call overwrites the same arrays, so the comparison below sees the third frame only,
    // after two frames have let the states drift apart.
    for (int i = 0; i < 3; ++i) {
        good.DecodeFrame(zeros, goodPcm, false);
        concealed.DecodeFrame(zeros, concealedPcm, true);
    }
    EXPECT_NE(goodPcm, concealedPcm);
}

// Two streams through DecodeFramePair, frame by frame while both last, then
// the longer one alone: each decoder's samples and diagnostics are those of
// decoding its stream alone, on each instruction path. The streams cover lost
// frames, LSP warnings and one stream on both decoders; `sameDecoder` gives
// both frames of each pair to one decoder.
struct PairCase {
    const char* first;
    const char* second;
    bool sameDecoder;
};

TEST(G729DecodeFramePair, EachDecoderDecodesAsAlone) {
    const PairCase cases[] = {
        {"erasure", "speech", false},
        {"lspwarn", "overflow", false},
        {"pitch", "pitch", false},
        {"lspwarn", "erasure", true},
    };
    // These two vectors are the ones loaded with their .bfi flags, as in the conformance test's
    // list.
    auto load = [](const std::string& name) { return Stream::Load(name, name == "erasure" || name == "overflow"); };
    for (const codecs::SimdPath path : {codecs::SimdPath::kBaseline, codecs::SimdPath::kAvx2}) {
        for (const PairCase& c : cases) {
            const std::array<Stream, 2> streams{load(c.first), load(c.second)};
            struct Output {
                std::vector<std::int16_t> pcm;
                // One entry per hook call, so the comparison at the end also checks how many calls
                // there were and how the text was divided among them.
                std::vector<std::string> texts;
            };
            // The hook keeps a reference to `out`, not to the local decoder, so returning the
            // decoder by value is fine, but the Output must outlive it and stay in place.
            auto decoder = [&](Output& out) {
                DecoderState d;
                d.SetSimdPath(path);
                d.SetDiagnosticHook([&out](std::string_view text) { out.texts.emplace_back(text); });
                return d;
            };
            auto slot = [](const Stream& s, Output& out, std::size_t f) {
                return DecoderState::FrameSlot{
                    s.Frame(f), std::span<std::int16_t, kFrameSamples>(out.pcm.data() + f * kFrameSamples, kFrameSamples),
                    s.Bad(f)};
            };

            // Alone: each stream on its own decoder, or both in turn on one.
            std::array<Output, 2> alone, paired;
            // All buffers get their final size before any slot is made, because a slot holds a
            // span into `pcm` that a later resize could invalidate.
            for (std::size_t i = 0; i < 2; ++i) {
                alone[i].pcm.resize(streams[i].Frames() * kFrameSamples);
                paired[i].pcm.resize(streams[i].Frames() * kFrameSamples);
            }
            const std::size_t both = std::min(streams[0].Frames(), streams[1].Frames());
            if (c.sameDecoder) {
                DecoderState d = decoder(alone[0]);
                DecoderState p = decoder(paired[0]);
                for (std::size_t f = 0; f < both; ++f) {
                    // Sets the order a pair on one decoder must reproduce: frame f of the first
                    // stream, then frame f of the second, the second starting from the state the
                    // first leaves. Both decoders here report to element 0 of their array, so the
                    // texts of element 1 stay empty.
                    for (std::size_t i = 0; i < 2; ++i) {
                        const auto s = slot(streams[i], alone[i], f);
                        d.DecodeFrame(s.frame, s.pcm, s.erased);
                    }
                    DecoderState::DecodeFramePair(p, slot(streams[0], paired[0], f), p, slot(streams[1], paired[1], f));
                }
            } else {
                std::array<DecoderState, 2> d{decoder(alone[0]), decoder(alone[1])};
                std::array<DecoderState, 2> p{decoder(paired[0]), decoder(paired[1])};
                for (std::size_t i = 0; i < 2; ++i) {
                    for (std::size_t f = 0; f < streams[i].Frames(); ++f) {
                        const auto s = slot(streams[i], alone[i], f);
                        d[i].DecodeFrame(s.frame, s.pcm, s.erased);
                    }
                }
                for (std::size_t f = 0; f < both; ++f)
                    DecoderState::DecodeFramePair(p[0], slot(streams[0], paired[0], f), p[1], slot(streams[1], paired[1], f));
                // For at most one of the streams are frames left over. They go to the same decoder
                // that took part in the pairs, so the state the paired decoding left behind is
                // tested as well.
                for (std::size_t i = 0; i < 2; ++i) {
                    for (std::size_t f = both; f < streams[i].Frames(); ++f) {
                        const auto s = slot(streams[i], paired[i], f);
                        p[i].DecodeFrame(s.frame, s.pcm, s.erased);
                    }
                }
            }
            for (std::size_t i = 0; i < 2; ++i) {
                // On one decoder the longer stream is decoded only as far as the shorter one
                // lasts: with 300 and 200 frames, the first 200 frames of each are compared. On
                // separate decoders each stream is compared to its end.
                const std::size_t compared = c.sameDecoder ? both * kFrameSamples : alone[i].pcm.size();
                EXPECT_TRUE(std::equal(alone[i].pcm.begin(), alone[i].pcm.begin() + compared, paired[i].pcm.begin()))
                    << c.first << " + " << c.second << ", stream " << i << ", path " << static_cast<int>(path);
                EXPECT_EQ(alone[i].texts, paired[i].texts) << c.first << " + " << c.second << ", stream " << i;
            }
        }
    }
}

} // namespace
} // namespace corvane::g729a
