// Behaviour of the G.723.1 decoder beyond the conformance vectors: the entry
// points, erasure sequencing, the invalid codes of the frame format, what a
// 20-byte slot may and may not influence, and the independence of decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codecs/g7231/decoder_state.h"
#include "codecs/g7231/g7231_decoder.h"
#include "slots.h"

namespace corvane::g7231 {
namespace {

using test::LoadSlots;
using test::SetBits;
using test::Slot;
using Samples = std::vector<std::int16_t>;

// call_a_vad: 5.3 kbit/s speech; frame 162 is its first SID frame, 163 and
// 164 untransmitted frames.
const std::vector<Slot>& CallA() {
    static const std::vector<Slot> slots = LoadSlots("call_a_vad.g7231");
    return slots;
}
constexpr std::size_t kFirstSid = 162;

std::vector<Slot> Frames(std::size_t first, std::size_t count) {
    return {CallA().begin() + static_cast<std::ptrdiff_t>(first),
            CallA().begin() + static_cast<std::ptrdiff_t>(first + count)};
}

std::vector<Slot> Concat(std::vector<Slot> a, const std::vector<Slot>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Slot WithBits(Slot slot, int first, int count, std::uint32_t value) {
    SetBits(slot, first, count, value);
    return slot;
}

Slot Untransmitted() {
    Slot slot{};
    slot[0] = 3;
    return slot;
}

// An active frame whose lag 0 code is forbidden: always erased.
Slot Erased() { return WithBits(CallA()[20], 26, 7, 127); }

Samples Decode(G7231Decoder& decoder, const std::vector<Slot>& slots, bool erased = false) {
    Samples out;
    std::array<std::int16_t, kFrameSamples> pcm{};
    for (const Slot& slot : slots) {
        pcm.fill(0x5a5a);
        decoder.DecodeFrame(slot, pcm, erased);
        EXPECT_EQ(std::count(pcm.begin(), pcm.end(), std::int16_t{0x5a5a}), 0);
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
}

Samples DecodeFresh(const std::vector<Slot>& slots) {
    G7231Decoder decoder;
    return Decode(decoder, slots);
}

// The samples of frame `index` within a decoded sequence.
Samples FrameOf(const Samples& all, std::size_t index) {
    const auto begin = all.begin() + static_cast<std::ptrdiff_t>(index * kFrameSamples);
    return {begin, begin + static_cast<std::ptrdiff_t>(kFrameSamples)};
}

TEST(G7231Decoder, EveryFrameDecodesIntoAllSamples) {
    // A first untransmitted frame after reset is silence: the energy estimate
    // and the excitation history are zero.
    G7231Decoder decoder;
    const Samples first = Decode(decoder, {Untransmitted()});
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](std::int16_t v) { return v == 0; }));

    // A forbidden lag code after speech is concealed from the history.
    Decode(decoder, Frames(0, 30));
    const Samples concealed = Decode(decoder, {Erased()});
    EXPECT_NE(std::count(concealed.begin(), concealed.end(), std::int16_t{0}),
              static_cast<std::ptrdiff_t>(kFrameSamples));
}

TEST(G7231Decoder, ResetAndCopiesGiveTheSameSamples) {
    // Silence first, so that no active frame has set the rate yet, then an
    // erased frame, speech, and a 6.3 kbit/s frame.
    std::vector<Slot> slots = {Untransmitted(), CallA()[kFirstSid], Erased()};
    slots = Concat(slots, Frames(0, 40));
    slots.push_back(WithBits(CallA()[41], 0, 2, 0));
    slots = Concat(slots, Frames(42, 20));
    const Samples alone = DecodeFresh(slots);

    // A decoder reset after 6.3 kbit/s speech and an erasure decodes as a new one.
    G7231Decoder reused;
    Decode(reused, Concat(slots, {Erased()}));
    reused.Reset();
    EXPECT_EQ(Decode(reused, slots), alone);

    // A copy made mid-stream goes on exactly as the original.
    G7231Decoder original;
    const std::vector<Slot> head(slots.begin(), slots.begin() + 30);
    const std::vector<Slot> tail(slots.begin() + 30, slots.end());
    Samples expected = Decode(original, head);
    G7231Decoder copy = original;
    const Samples tailAlone = Decode(original, tail);
    EXPECT_EQ(Decode(copy, tail), tailAlone);
    G7231Decoder assigned;
    Decode(assigned, Frames(300, 5));
    assigned = copy;
    copy.Reset();
    EXPECT_EQ(Decode(assigned, {Erased(), Untransmitted()}), Decode(original, {Erased(), Untransmitted()}));
    expected.insert(expected.end(), tailAlone.begin(), tailAlone.end());
    EXPECT_EQ(expected, alone);
}

TEST(G7231Decoder, DecodersShareNoState) {
    const std::vector<Slot>& slots = CallA();
    const Samples alone = DecodeFresh(slots);

    // Two decoders fed alternately, frame by frame.
    G7231Decoder a;
    G7231Decoder b;
    Samples outA;
    Samples outB;
    for (const Slot& slot : slots) {
        const Samples frameA = Decode(a, {slot});
        outA.insert(outA.end(), frameA.begin(), frameA.end());
        const Samples frameB = Decode(b, {slot});
        outB.insert(outB.end(), frameB.begin(), frameB.end());
    }
    EXPECT_EQ(outA, alone);
    EXPECT_EQ(outB, alone);

    // And on threads at once.
    std::array<Samples, 2> threaded;
    std::thread first([&] { threaded[0] = DecodeFresh(slots); });
    std::thread second([&] { threaded[1] = DecodeFresh(slots); });
    first.join();
    second.join();
    EXPECT_EQ(threaded[0], alone);
    EXPECT_EQ(threaded[1], alone);

    // A recording decoded after another through a new decoder is decoded as if alone.
    const std::vector<Slot> next = Frames(300, 200);
    DecodeFresh(slots);
    G7231Decoder decoder;
    EXPECT_EQ(Decode(decoder, next), DecodeFresh(next));
}

TEST(G7231Decoder, ErasuresCountUpToThreeAndThenSilenceTheExcitation) {
    DecoderState decoder;
    std::array<std::int16_t, kFrameSamples> pcm{};
    for (const Slot& slot : Frames(0, 60)) decoder.DecodeFrame(slot, pcm, false);
    auto historyIsZero = [&] {
        const auto history = decoder.ExcitationHistory();
        return std::all_of(history.begin(), history.end(), [](std::int16_t v) { return v == 0; });
    };
    ASSERT_FALSE(historyIsZero());

    const std::int16_t expectedCount[] = {1, 2, 3, 3};
    for (const std::int16_t expected : expectedCount) {
        decoder.DecodeFrame(Erased(), pcm, false);
        EXPECT_EQ(decoder.ErasureCount(), expected);
        if (expected == 3) {
            EXPECT_TRUE(historyIsZero());
        }
    }
    decoder.DecodeFrame(CallA()[60], pcm, false);
    EXPECT_EQ(decoder.ErasureCount(), 0);
    EXPECT_FALSE(historyIsZero());
}

TEST(G7231Decoder, ErasedFrameContinuesSpeechButIsSilenceAfterSilence) {
    const std::vector<Slot> after = Frames(kFirstSid + 3, 10);

    // After speech: concealment, not comfort noise.
    const std::vector<Slot> speech = Frames(0, 40);
    const Samples concealed = DecodeFresh(Concat(Concat(speech, {Erased()}), after));
    const Samples noise = DecodeFresh(Concat(Concat(speech, {Untransmitted()}), after));
    EXPECT_NE(FrameOf(concealed, speech.size()), FrameOf(noise, speech.size()));

    // The erased flag conceals any frame, valid or not, as a forbidden code does.
    for (const Slot& slot : {CallA()[40], CallA()[kFirstSid], Untransmitted(), Erased()}) {
        G7231Decoder decoder;
        Decode(decoder, speech);
        Samples flagged = Decode(decoder, {slot}, true);
        const Samples rest = Decode(decoder, after);
        flagged.insert(flagged.end(), rest.begin(), rest.end());
        EXPECT_EQ(flagged, Samples(concealed.begin() + static_cast<std::ptrdiff_t>(speech.size() * kFrameSamples),
                                   concealed.end()));
    }

    // After a SID frame, and after an untransmitted frame: exactly an untransmitted frame.
    for (const std::size_t end : {kFirstSid + 1, kFirstSid + 2}) {
        const std::vector<Slot> silence = Frames(0, end);
        const Samples untransmitted = DecodeFresh(Concat(Concat(silence, {Untransmitted()}), after));
        EXPECT_EQ(DecodeFresh(Concat(Concat(silence, {Erased()}), after)), untransmitted)
            << "erased frame after frame " << end - 1;
        G7231Decoder decoder;
        Samples flagged = Decode(decoder, silence);
        const Samples lost = Decode(decoder, {CallA()[40]}, true);
        const Samples rest = Decode(decoder, after);
        flagged.insert(flagged.end(), lost.begin(), lost.end());
        flagged.insert(flagged.end(), rest.begin(), rest.end());
        EXPECT_EQ(flagged, untransmitted) << "flagged frame after frame " << end - 1;
    }
}

// Invalid codes of an active frame. Each case rewrites the type, the two lag
// codes and the four 12-bit combined gains of a speech frame; the frame must
// decode exactly like a frame with a forbidden lag code when (and only when)
// it is invalid.
struct CodeCase {
    const char* name;
    std::uint32_t type;
    std::uint32_t lagCode0;
    std::uint32_t lagCode1;
    std::uint32_t gain; // combined gain field, all four subframes
    bool erased;
};

const CodeCase kCodeCases[] = {
    {"lag code 123 is valid", 1, 123, 40, 100, false},
    {"lag 0 code 124", 1, 124, 40, 100, true},
    {"lag 0 code 127", 1, 127, 40, 100, true},
    {"lag 1 code 124", 1, 40, 124, 100, true},
    {"5.3: gain index 169 is valid", 1, 39, 39, 169 * 24 + 23, false},
    {"5.3: gain index 170", 1, 39, 39, 170 * 24, true},
    {"5.3: lag 57 keeps the large table", 1, 39, 39, 85 * 24, false},
    {"6.3, lag 57: gain index 84 is valid", 0, 39, 39, 84 * 24 + 23, false},
    {"6.3, lag 57: gain index 85", 0, 39, 39, 85 * 24, true},
    {"6.3, lag 57: bit 11 is the pulse train flag", 0, 39, 39, 0x800 | (84 * 24), false},
    {"6.3, lag 57: pulse train and gain index 85", 0, 39, 39, 0x800 | (85 * 24), true},
    {"6.3, lag 58: gain index 85 is valid", 0, 40, 40, 85 * 24, false},
    {"6.3, lag 58: gain index 169 is valid", 0, 40, 40, 169 * 24 + 23, false},
    {"6.3, lag 58: gain index 170", 0, 40, 40, 170 * 24, true},
    {"6.3: lag 57 then lag 58, index 85 in all", 0, 39, 40, 85 * 24, true},
    {"6.3: lag 58 then lag 57, index 85 in all", 0, 40, 39, 85 * 24, true},
};

TEST(G7231Decoder, InvalidCodesMarkTheFrameErased) {
    const std::vector<Slot> speech = Frames(0, 30);
    const std::vector<Slot> after = Frames(30, 2);
    const Samples erased = DecodeFresh(Concat(Concat(speech, {Erased()}), after));
    for (const CodeCase& c : kCodeCases) {
        Slot slot = CallA()[30];
        SetBits(slot, 0, 2, c.type);
        SetBits(slot, 26, 7, c.lagCode0);
        SetBits(slot, 35, 7, c.lagCode1);
        for (int s = 0; s < 4; ++s) SetBits(slot, 44 + 12 * s, 12, c.gain);
        const Samples decoded = DecodeFresh(Concat(Concat(speech, {slot}), after));
        EXPECT_EQ(FrameOf(decoded, speech.size()) == FrameOf(erased, speech.size()), c.erased) << c.name;
    }
}

// Bits a frame type does not use must not change the samples: the rest of a
// SID or untransmitted slot, the reserved bit of a 6.3 kbit/s frame, and
// whatever lies after the 20-byte slot of a 6.3 kbit/s frame (whose last four
// bytes a slot cannot hold).
struct UnusedBitsCase {
    const char* name;
    Slot frame;
    int firstUnusedBit;
    int unusedBits;
};

TEST(G7231Decoder, UnusedBitsAreNotRead) {
    const Slot sid = CallA()[kFirstSid];
    // A valid 6.3 kbit/s frame: lags of 58, so every 5.3 kbit/s gain index fits.
    const Slot rate63 = WithBits(WithBits(WithBits(CallA()[31], 0, 2, 0), 26, 7, 40), 35, 7, 40);
    const UnusedBitsCase cases[] = {
        {"untransmitted", Untransmitted(), 2, 158},
        {"SID", sid, 32, 128},
        {"6.3 kbit/s reserved bit", rate63, 96, 1},
    };
    const std::vector<Slot> speech = Frames(0, 31);
    const std::vector<Slot> after = Frames(kFirstSid + 3, 3);
    for (const UnusedBitsCase& c : cases) {
        Slot garbage = c.frame;
        for (int bit = c.firstUnusedBit; bit < c.firstUnusedBit + c.unusedBits; ++bit) {
            if (c.unusedBits == 1 || (bit * 7 + 3) % 5 < 2) {
                garbage[static_cast<std::size_t>(bit >> 3)] ^= static_cast<std::uint8_t>(1u << (bit & 7));
            }
        }
        ASSERT_NE(garbage, c.frame) << c.name;
        EXPECT_EQ(DecodeFresh(Concat(Concat(speech, {c.frame}), after)),
                  DecodeFresh(Concat(Concat(speech, {garbage}), after)))
            << c.name;
    }

    // A 6.3 kbit/s frame at the start of a larger buffer: the bytes after the
    // slot must not matter.
    std::array<std::uint8_t, kSlotBytes + 8> zeros{};
    std::array<std::uint8_t, kSlotBytes + 8> ones;
    ones.fill(0xff);
    std::copy(rate63.begin(), rate63.end(), zeros.begin());
    std::copy(rate63.begin(), rate63.end(), ones.begin());
    std::array<std::array<std::int16_t, kFrameSamples>, 2> pcm{};
    std::array<G7231Decoder, 2> decoders;
    for (G7231Decoder& d : decoders) Decode(d, speech);
    decoders[0].DecodeFrame(std::span<const std::uint8_t, kSlotBytes>(zeros.data(), kSlotBytes), pcm[0], false);
    decoders[1].DecodeFrame(std::span<const std::uint8_t, kSlotBytes>(ones.data(), kSlotBytes), pcm[1], false);
    EXPECT_EQ(pcm[0], pcm[1]);
    EXPECT_EQ(Decode(decoders[0], after), Decode(decoders[1], after));
}

// The four subframes' LSP to LPC conversions in vector lanes against the
// scalar conversion of each: random vectors over the whole 16-bit range,
// vectors of the extremes (where the operators saturate), and the sets that
// the conformance streams interpolate (through DecodeFrame on both forms in
// the test below).
TEST(G7231Decoder, LspConversionsInLanesAreTheScalarOnes) {
    std::mt19937 random(41);
    constexpr std::array<std::int16_t, 8> kExtremes{-32768, -32767, -1, 0, 1, 127, 32640, 32767};
    for (int k = 0; k < 20000; ++k) {
        std::array<std::int16_t, 40> sets;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const std::uint32_t r = random();
            sets[i] = k % 4 == 0 ? kExtremes[r % kExtremes.size()]
                      : k % 4 == 1 ? static_cast<std::int16_t>(r % 32768) // the range LSPs have
                                   : static_cast<std::int16_t>(r);
        }
        std::array<std::int16_t, 40> scalar = sets;
        for (std::size_t s = 0; s < 4; ++s) DecoderState::LspToLpc(scalar.data() + 10 * s);
        DecoderState::LspToLpcSubframes(sets);
        ASSERT_EQ(sets, scalar) << "vector " << k;
    }
}

// Loud valid active frames (largest fixed gain, random spectra and lags),
// whose filter chains do saturate, then random frames of all four types with
// and without valid lag codes, then speech: every frame decodes (under the
// sanitizers, without undefined behaviour), and the direct sums give exactly
// what the saturating chains give, on every instruction path.
TEST(G7231Decoder, RandomFramesDecodeAlikeWithAndWithoutDirectSums) {
    const std::vector<Slot> slots = Concat(test::LoudAndRandomSlots(), CallA());

    // The saturating chains on the baseline instructions are the reference
    // form; the direct sums, and both on AVX2 where the processor runs it,
    // must give the same samples.
    struct Form {
        bool directSums;
        codecs::SimdPath path;
    };
    std::vector<Form> forms{{false, codecs::SimdPath::kBaseline}, {true, codecs::SimdPath::kBaseline}};
    if (codecs::CpuHasAvx2()) {
        forms.push_back({true, codecs::SimdPath::kAvx2});
        forms.push_back({false, codecs::SimdPath::kAvx2});
    }
    std::vector<Samples> decoded(forms.size());
    for (std::size_t k = 0; k < forms.size(); ++k) {
        DecoderState decoder;
        decoder.EnableDirectSums(forms[k].directSums);
        decoder.SetSimdPath(forms[k].path);
        ASSERT_EQ(decoder.ActiveSimdPath(), forms[k].path);
        std::array<std::int16_t, kFrameSamples> pcm{};
        for (const Slot& slot : slots) {
            decoder.DecodeFrame(slot, pcm, false);
            decoded[k].insert(decoded[k].end(), pcm.begin(), pcm.end());
        }
    }
    ASSERT_EQ(decoded[0].size(), slots.size() * kFrameSamples);
    for (std::size_t k = 1; k < forms.size(); ++k) {
        EXPECT_EQ(decoded[0], decoded[k]) << "direct sums " << forms[k].directSums << ", AVX2 "
                                          << (forms[k].path == codecs::SimdPath::kAvx2);
    }
}

} // namespace
} // namespace corvane::g7231
