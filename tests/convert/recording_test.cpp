#include "convert/recording.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <array>
#include <cstring>
#include <map>
#include <functional>
#include <thread>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/input/block.h"
#include "convert/output/g711.h"
#include "fixtures.h"
#include "process_limits.h"
#include "platform/file.h"

namespace corvane::convert {
namespace {

using namespace testing::fixtures;
namespace fs = std::filesystem;

// `output` is whatever stands at the output path after the call and is unset when no file is
// there. After a refusal it can therefore hold a file that was there before, which is how the
// replacement test checks that an existing recording was kept.
struct Converted {
    bool ok;
    ConvertReport report;
    std::optional<Bytes> output;
};

// Writes the recording to in/rec.wav, converts it into out and reads the result back. Calls may
// share a folder: the source is overwritten, and an earlier PCM output is not a recording, so the
// next conversion may replace it. When a call fails in such a folder, `output` is still the
// earlier file, so `ok` has to be checked as well.
Converted Convert(const TempFolder& dir, const Bytes& recording, ConversionSettings settings = {}) {
    WriteFile(dir / "in" / "rec.wav", recording);
    const auto out = dir / "out";
    Converted result{};
    result.report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", out, settings);
    result.ok = result.report.Converted();
    if (std::filesystem::exists(out / "rec.wav")) result.output = ReadFile(out / "rec.wav");
    return result;
}

// Takes the audio of a 16-bit PCM output as samples. The file must have its 44 header bytes, or
// the unsigned subtraction wraps; a file of just the header gives an empty vector, and memcpy is
// then skipped because its pointer may be null.
std::vector<std::int16_t> Samples(const Bytes& wav) {
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    if (!samples.empty()) std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

// Decodes one channel's frames alone, from a fresh decoder.
std::vector<std::int16_t> DecodeAlone(std::uint16_t tag, const std::vector<Bytes>& frames) {
    std::vector<std::int16_t> pcm;
    if (tag == kG729) {
        // One decoder serves all frames in order, since each frame builds on the state the ones
        // before it left. A second channel needs a call of its own, which starts from a new
        // decoder again.
        g729a::G729Decoder decoder;
        for (const Bytes& f : frames) {
            std::array<std::int16_t, 80> out{};
            decoder.DecodeFrame(std::span<const std::uint8_t, 10>(f.data(), 10), out, false);
            pcm.insert(pcm.end(), out.begin(), out.end());
        }
    } else {
        g7231::G7231Decoder decoder;
        for (const Bytes& f : frames) {
            std::array<std::int16_t, 240> out{};
            decoder.DecodeFrame(std::span<const std::uint8_t, 20>(f.data(), 20), out, false);
            pcm.insert(pcm.end(), out.begin(), out.end());
        }
    }
    return pcm;
}

// Each row gives the header fields expected for one mix of codec, channels, mono and encoding.
// Three blocks of two-channel G.729A as 16-bit PCM make 3 * 800 * 2 * 2 = 9600 audio bytes; mixed
// to mono µ-law they make 3 * 800 = 2400. Asking for mono where there is one channel leaves that
// channel's sizes as they are.
TEST(ConvertRecording, OutputFieldsDescribeWhatIsWritten) {
    struct Case {
        std::uint16_t tag;
        std::uint16_t channels;
        bool mono;
        OutputEncoding encoding;
        std::uint16_t formatTag, channelsOut, blockAlign, bits;
        std::uint32_t dataBytesPerBlock;
    };
    const std::array<Case, 12> cases{{
        {kG729, 1, false, OutputEncoding::Pcm16, 1, 1, 2, 16, 1600},
        {kG729, 1, true, OutputEncoding::ALaw, 6, 1, 1, 8, 800},
        {kG729, 2, false, OutputEncoding::Pcm16, 1, 2, 4, 16, 3200},
        {kG729, 2, false, OutputEncoding::MuLaw, 7, 2, 2, 8, 1600},
        {kG729, 2, true, OutputEncoding::Pcm16, 1, 1, 2, 16, 1600},
        {kG729, 2, true, OutputEncoding::MuLaw, 7, 1, 1, 8, 800},
        {kG7231, 1, false, OutputEncoding::Pcm16, 1, 1, 2, 16, 2400},
        {kG7231, 1, false, OutputEncoding::ALaw, 6, 1, 1, 8, 1200},
        {kG7231, 2, false, OutputEncoding::Pcm16, 1, 2, 4, 16, 4800},
        {kG7231, 2, false, OutputEncoding::ALaw, 6, 2, 2, 8, 2400},
        {kG7231, 2, true, OutputEncoding::Pcm16, 1, 1, 2, 16, 2400},
        {kG7231, 2, true, OutputEncoding::MuLaw, 7, 1, 1, 8, 1200},
    }};
    constexpr std::uint32_t kBlocks = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tag " << c.tag << " channels " << c.channels << " mono " << c.mono
                                          << " encoding " << static_cast<int>(c.encoding));
        TempFolder dir;
        ConversionSettings settings;
        settings.monoOutput = c.mono;
        settings.encoding = c.encoding;
        const auto result = Convert(dir, BuildRecording(c.tag, c.channels, kBlocks), settings);
        ASSERT_TRUE(result.ok) << result.report.reason;
        ASSERT_TRUE(result.output);
        const Bytes& wav = *result.output;
        EXPECT_EQ(Get16(wav, 20), c.formatTag);
        EXPECT_EQ(Get16(wav, 22), c.channelsOut);
        EXPECT_EQ(Get32(wav, 24), 8000u);
        // Bytes per second are the rate times the bytes of one sample frame, for example 8000 * 4
        // = 32000 for two channels of 16 bits.
        EXPECT_EQ(Get32(wav, 28), 8000u * c.blockAlign);
        EXPECT_EQ(Get16(wav, 32), c.blockAlign);
        EXPECT_EQ(Get16(wav, 34), c.bits);
        EXPECT_EQ(Get32(wav, 40), kBlocks * c.dataBytesPerBlock);
        EXPECT_EQ(wav.size(), 44u + kBlocks * c.dataBytesPerBlock);
    }
}

// The last two arguments of FormatPayload, the block alignment and the bits per sample, are 0
// here. The output fields must come from what is decoded and written instead: two channels of two
// bytes give an alignment of 4 and 8000 * 4 = 32000 bytes per second.
TEST(ConvertRecording, FieldsStayRightWhenTheRecorderWroteZeros) {
    TempFolder dir;
    const auto result = Convert(dir, BuildRiff({{"fmt ", FormatPayload(kG729, 2, 0, 0)}, {"data", RandomBytes(400, 3)}}));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Get16(*result.output, 32), 4);
    EXPECT_EQ(Get16(*result.output, 34), 16);
    EXPECT_EQ(Get32(*result.output, 28), 32000u);
}

TEST(ConvertRecording, EachChannelDecodesAsItsFramesWouldAlone) {
    for (const std::uint16_t tag : {kG729, kG7231}) {
        SCOPED_TRACE(tag);
        const std::size_t frameBytes = tag == kG729 ? 10 : 20;
        const Bytes recording = BuildRecording(tag, 2, 4, 7);
        std::vector<Bytes> left, right;
        // Four blocks of two channels are 4 * 2 * 100 = 800 bytes, and they are the last thing in
        // the file, so the start is counted from the end.
        const std::size_t dataStart = recording.size() - 800;
        for (std::size_t p = 0; p < 800 / frameBytes; ++p) {
            // Frames alternate between the channels, the first one belonging to the left; 800
            // bytes hold 80 G.729A frames or 40 G.723.1 frames, half of them for each side.
            const auto at = recording.begin() + static_cast<std::ptrdiff_t>(dataStart + p * frameBytes);
            (p % 2 == 0 ? left : right).emplace_back(at, at + static_cast<std::ptrdiff_t>(frameBytes));
        }
        // A decoder shared by both channels, or state carried from one to the other, would make
        // the interleaved samples differ from these.
        const auto leftPcm = DecodeAlone(tag, left);
        const auto rightPcm = DecodeAlone(tag, right);

        TempFolder dir;
        const auto interleaved = Samples(*Convert(dir, recording).output);
        ASSERT_EQ(interleaved.size(), 2 * leftPcm.size());
        ConversionSettings mono;
        mono.monoOutput = true;
        const auto mixed = Samples(*Convert(dir, recording, mono).output);
        ASSERT_EQ(mixed.size(), leftPcm.size());
        for (std::size_t j = 0; j < leftPcm.size(); ++j) {
            ASSERT_EQ(interleaved[2 * j], leftPcm[j]) << j;
            ASSERT_EQ(interleaved[2 * j + 1], rightPcm[j]) << j;
            ASSERT_EQ(mixed[j], MixSamples(leftPcm[j], rightPcm[j])) << j;
        }
    }
}

TEST(ConvertRecording, MixRoundsTowardZero) {
    struct Case {
        std::int16_t left, right, mixed;
    };
    constexpr std::array<Case, 5> cases{{{32767, 32767, 32767}, {-32768, -32768, -32768}, {1, -2, 0}, {-1, -2, -1}, {3, 0, 1}}};
    for (const Case& c : cases) EXPECT_EQ(MixSamples(c.left, c.right), c.mixed) << c.left << " " << c.right;
}

// The recording converted in between has the same length but other audio, so decoder state or
// buffers left over from it would show in the second output. The outputs are compared as read into
// memory, because all three conversions write the same path.
TEST(ConvertRecording, SameRecordingSameOutputEveryTime) {
    TempFolder dir;
    const Bytes recording = BuildRecording(kG729, 1, 20, 11);
    const auto first = Convert(dir, recording);
    Convert(dir, BuildRecording(kG729, 1, 20, 12)); // something else in between
    const auto again = Convert(dir, recording);
    ASSERT_TRUE(first.output && again.output);
    EXPECT_EQ(*first.output, *again.output);
}

// Header variants seen in the field convert exactly like the plain layout.
TEST(ConvertRecording, HeaderVariantsFindFormatAndData) {
    // 300 bytes are 30 frames, three full blocks, so the plain file converts to 44 + 3 * 1600
    // bytes.
    const Bytes frames = RandomBytes(300, 21);
    const Bytes plain = BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", frames}});
    Bytes dFact;
    testing::Put32(dFact, 0x64646464); // a fact sample count whose bytes read "dddd"
    struct Case {
        const char* name;
        Bytes recording;
    };
    // RIFF pads a chunk of odd length to an even one, but a recorder may leave the pad byte out;
    // `false` as a chunk's third value builds that form. With the format chunk's data ending at
    // offset 36, a LIST chunk of 5 bytes puts the next chunk at 50 with the pad byte and at 49
    // without, and both have to be found. The data chunk may also stand before the format chunk or
    // carry its id in mixed case.
    const std::vector<Case> cases{
        {"fmt of 20 bytes", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1, 20)}, {"data", frames}})},
        {"fact before fmt", BuildRiff({{"fact", {4, 0, 0, 0}}, {"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", frames}})},
        {"fact starting with d", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"fact", dFact}, {"data", frames}})},
        {"odd LIST chunk", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"LIST", Bytes(5, 'x')}, {"data", frames}})},
        {"chunks after data", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", frames}, {"LIST", Bytes(9, 'y')}})},
        {"odd LIST chunk without its pad byte",
         BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"LIST", Bytes(5, 'x'), false}, {"data", frames}})},
        {"odd chunks without pad bytes before and after fmt",
         BuildRiff({{"JUNK", Bytes(3, 0), false}, {"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"LIST", {'d', 'a', 't'}, false},
                    {"data", frames}})},
        {"fmt after data", BuildRiff({{"data", frames}, {"fmt ", FormatPayload(kG729, 1, 10, 1)}})},
        {"fmt after data, odd chunk between without its pad byte",
         BuildRiff({{"LIST", Bytes(7, 'x'), false}, {"data", frames}, {"fmt ", FormatPayload(kG729, 1, 10, 1)}})},
        {"misnamed data chunk", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"dATA", frames}})},
        {"first chunk not fmt, no WAVE", [&] {
             Bytes b = BuildRiff({{"JUNK", Bytes(6, 0)}, {"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", frames}});
             // Offset 8 is where a WAVE file names its type; with other letters there the file no
             // longer looks like WAVE, yet the chunks after it must still be found.
             std::memcpy(b.data() + 8, "EVAW", 4);
             return b;
         }()},
    };
    TempFolder dir;
    const auto expected = Convert(dir, plain);
    ASSERT_TRUE(expected.ok);
    // Fixes the size of the reference first; otherwise every variant could match a plain file that
    // itself came out empty.
    ASSERT_EQ(expected.output->size(), 44u + 3 * 1600);
    for (const Case& c : cases) {
        const auto result = Convert(dir, c.recording);
        EXPECT_TRUE(result.ok) << c.name << ": " << result.report.reason;
        EXPECT_EQ(result.output, expected.output) << c.name;
    }
}

TEST(ConvertRecording, DamagedOrForeignFilesAreRefusedWithoutOutput) {
    struct Case {
        const char* name;
        Bytes recording;
        ConvertOutcome outcome;
        const char* reason; // part of the reported reason: what is wrong, and where
        FailureReason code = FailureReason::NotARecording;
    };
    const std::vector<Case> cases{
        {"empty file", {}, ConvertOutcome::Failed, "empty file"},
        {"only RIFF", {'R', 'I', 'F', 'F'}, ConvertOutcome::Failed, "no format chunk"},
        {"random bytes", RandomBytes(5000, 5), ConvertOutcome::Failed, "no chunk at offset 12"},
        {"already PCM", BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Bytes(100)}}), ConvertOutcome::NotARecording,
         "format tag 0x0001"},
        {"no channels", BuildRiff({{"fmt ", FormatPayload(kG729, 0, 10, 1)}, {"data", Bytes(100)}}), ConvertOutcome::Failed,
         "channel count 0", FailureReason::UnsupportedChannels},
        {"three channels", BuildRiff({{"fmt ", FormatPayload(kG729, 3, 30, 1)}, {"data", Bytes(300)}}), ConvertOutcome::Failed,
         "channel count 3", FailureReason::UnsupportedChannels},
        {"65535 channels", BuildRiff({{"fmt ", FormatPayload(kG7231, 65535, 20, 0)}, {"data", Bytes(300)}}), ConvertOutcome::Failed,
         "channel count 65535", FailureReason::UnsupportedChannels},
        {"no data chunk", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}}), ConvertOutcome::Failed, "no 'data' chunk"},
        {"empty fmt chunk", BuildRiff({{"fmt ", {}}, {"data", Bytes(100)}}), ConvertOutcome::Failed,
         "'fmt ' chunk at offset 12: its size 0 is too small"},
        {"absurd fmt size", [] {
             Bytes b = BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", Bytes(100)}});
             for (int i = 0; i < 4; ++i) b[16 + i] = 0xFF;
             return b;
         }(), ConvertOutcome::Failed, "chunk 'fmt ' at offset 12: its size 4294967295 runs past the end of the file (144 bytes)"},
        {"chunk id that is no name", [] {
             Bytes b = BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", Bytes(100)}});
             b[36] = 0x01;
             return b;
         }(), ConvertOutcome::Failed, "no chunk at offset 36 (bytes 01 61 74 61 are not a chunk id)"},
        {"data before fmt, running to the end of the file",
         BuildRiff({{"data", Bytes(100)}, {"fmt ", FormatPayload(kG729, 1, 10, 1)}}, 1000), ConvertOutcome::Failed,
         "no 'fmt ' chunk before the 'data' chunk at offset 12"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const auto result = Convert(dir, c.recording);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.report.outcome, c.outcome) << c.name << ": " << result.report.reason;
        EXPECT_NE(result.report.reason.find(c.reason), std::string::npos) << c.name << ": " << result.report.reason;
        EXPECT_EQ(result.report.failureReason, c.code) << c.name;
        EXPECT_FALSE(result.output) << c.name;
        // Not even its folder is made.
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.name;
    }
}

// Where the chunk list cannot be walked, the older first-byte rules still
// find format and data, but never where the list shows something else: in
// doubt the file is refused rather than decoded as noise.
TEST(ConvertRecording, OlderRulesNeverContradictTheChunkList) {
    const Bytes frames = RandomBytes(300, 21);
    const testing::Chunk fmt{"fmt ", FormatPayload(kG729, 1, 10, 1)};
    // Overwrites a 32-bit size at a given offset, low byte first as RIFF stores it. In the two
    // files below offset 40 is the size of the LIST chunk that starts at 36; 0xFFFFFFF0 makes it
    // run past the end, so the walk along the list stops there.
    auto withSize = [](Bytes file, std::size_t at, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return file;
    };
    // A chunk header for 4 bytes of data, placed as the content of a JUNK chunk at 36. It lies at
    // offset 44, where a search for a data id meets it before the real chunk at 52; the list shows
    // that it belongs to JUNK, so it must not be taken.
    Bytes dataInJunk{'d', 'a', 't', 'a'};
    testing::Put32(dataInJunk, 4);
    struct Case {
        const char* name;
        Bytes recording;
        const char* reason; // empty: converts to the plain file's output
    };
    // In the second row the LIST text starts at 44, so the four letters at 48 are the first group
    // holding a d, a or t, before the real data chunk at 52. They are no data id, and the file is
    // refused rather than searched further.
    const std::vector<Case> cases{
        {"chunk size past the end, data id after it",
         withSize(BuildRiff({fmt, {"LIST", Bytes(8, 'x')}, {"data", frames}}), 40, 0xFFFFFFF0), ""},
        {"chunk size past the end, the first group with d, a or t is not a data id",
         withSize(BuildRiff({fmt, {"LIST", {'x', 'x', 'x', 'x', 'a', 'b', 'c', 'd'}}, {"data", frames}}), 40, 0xFFFFFFF0),
         "'abcd' at offset 48 is not a data chunk id"},
        {"data id inside a chunk of the list",
         [&] {
             Bytes b = BuildRiff({fmt, {"JUNK", dataInJunk}, {"data", frames}});
             b[52] = 0x02; // the real data chunk's id is damaged
             return b;
         }(),
         "the data chunk at offset 44 would lie inside another chunk"},
    };
    TempFolder plainDir;
    const auto plain = Convert(plainDir, BuildRiff({fmt, {"data", frames}}));
    ASSERT_TRUE(plain.ok);
    for (const Case& c : cases) {
        TempFolder dir;
        const auto result = Convert(dir, c.recording);
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(result.ok) << c.name << ": " << result.report.reason;
            EXPECT_EQ(result.output, plain.output) << c.name;
            continue;
        }
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.report.outcome, ConvertOutcome::Failed) << c.name;
        EXPECT_EQ(result.report.failureReason, FailureReason::NotARecording) << c.name;
        EXPECT_NE(result.report.reason.find(c.reason), std::string::npos) << c.name << ": " << result.report.reason;
        EXPECT_FALSE(result.output) << c.name;
    }
}

// The frame count comes from the smaller of the stated size and the bytes the file holds, divided
// by 10 with the rest dropped. 335 bytes under a stated 0xFFFFFFFF give 33 frames, 500 bytes under
// a stated 257 give 25. Without a stated size the fixture writes the real one. Each frame adds 80
// samples, 160 bytes.
TEST(ConvertRecording, DataSizeDecidesTheFrames) {
    struct Case {
        const char* name;
        std::size_t payload;
        std::optional<std::uint32_t> statedSize;
        std::uint32_t frames; // G.729A frames of 80 samples
    };
    const std::array<Case, 7> cases{{
        {"exact blocks", 500, {}, 50},
        {"partial last block: its whole frames", 550, {}, 55},
        {"part of a frame at the end is left out", 95, {}, 9},
        {"empty data", 0, {}, 0},
        {"size larger than the file", 335, 0xFFFFFFFF, 33},
        {"size smaller than the file", 500, 250, 25},
        {"size smaller than the file, mid-frame", 500, 257, 25},
    }};
    for (const Case& c : cases) {
        TempFolder dir;
        const auto result = Convert(
            dir, BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", RandomBytes(c.payload, 9)}}, c.statedSize));
        ASSERT_TRUE(result.ok) << c.name << ": " << result.report.reason;
        EXPECT_EQ(Get32(*result.output, 40), c.frames * 160u) << c.name;
        EXPECT_EQ(result.output->size(), 44u + c.frames * 160u) << c.name;
    }
}

// A recorder writes the header first and fills in the sizes when the call
// ends. After a crash the data size is 0 or 0xFFFFFFFF: the audio then runs
// to the end of the file, unless what follows is a chunk list that ends
// exactly there (a recorder that appended its LIST chunk at close). A file
// that ends before a size it states is converted as far as it goes, and
// says how far.
TEST(ConvertRecording, HeaderNeverCompletedTakesTheAudioToTheEndOfTheFile) {
    const Bytes audio = RandomBytes(550, 21);
    Bytes lookalike = audio; // audio that starts like a chunk header
    std::memcpy(lookalike.data(), "LIST\x10\x00\x00\x00", 8);
    Bytes list;
    testing::PutTag(list, "LIST");
    testing::Put32(list, 6);
    testing::PutTag(list, "INFO");
    list.insert(list.end(), {'a', 'b'});
    struct Case {
        std::string what;
        std::uint16_t tag;
        std::uint16_t channels;
        Bytes after;            // the data chunk (stated size first) and what follows it
        bool zeroRiffSize;
        std::size_t samples;    // per channel
        bool neverCompleted;
        std::optional<CutShort> cut;
    };
    const auto sized = [](std::uint32_t size, const Bytes& rest) {
        Bytes out(4 + rest.size());
        for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(size >> (8 * i));
        std::copy(rest.begin(), rest.end(), out.begin() + 4);
        return out;
    };
    Bytes listAfterEmpty = sized(0, list);
    Bytes listThenMore = sized(0, list);
    listThenMore.insert(listThenMore.end(), audio.begin(), audio.begin() + 40);
    const std::vector<Case> cases{
        {"size 0", kG729, 1, sized(0, audio), false, 55 * 80, true, {}},
        {"size 0, RIFF size 0", kG729, 1, sized(0, audio), true, 55 * 80, true, {}},
        {"size 0xFFFFFFFF", kG729, 1, sized(0xFFFFFFFF, audio), false, 55 * 80, true, {}},
        {"two channels, G.729A", kG729, 2, sized(0, audio), false, 27 * 80, true, {}},
        {"one channel, G.723.1", kG7231, 1, sized(0, audio), false, 27 * 240, true, {}},
        {"two channels, G.723.1", kG7231, 2, sized(0xFFFFFFFF, audio), true, 13 * 240, true, {}},
        {"audio that looks like a chunk id", kG729, 1, sized(0, lookalike), false, 55 * 80, true, {}},
        {"an empty recording closed with a LIST chunk", kG729, 1, listAfterEmpty, false, 0, false, {}},
        {"a LIST chunk that does not end the file", kG729, 1, listThenMore, false, 5 * 80, true, {}},
        {"nothing after the header", kG729, 1, sized(0, {}), true, 0, false, {}},
        {"cut short", kG729, 1, sized(1000, audio), false, 55 * 80, false, CutShort{550, 1000}},
        {"whole", kG729, 1, sized(550, audio), false, 55 * 80, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = BuildRiff({{"fmt ", FormatPayload(c.tag, c.channels, 0, 0)}});
        testing::PutTag(file, "data");
        file.insert(file.end(), c.after.begin(), c.after.end());
        const std::uint32_t riffSize = c.zeroRiffSize ? 0u : static_cast<std::uint32_t>(file.size() - 8);
        for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
        TempFolder dir;
        const auto result = Convert(dir, file);
        ASSERT_TRUE(result.ok) << result.report.reason;
        EXPECT_EQ(result.output->size(), 44u + c.samples * c.channels * 2);
        EXPECT_EQ(result.report.headerNeverCompleted, c.neverCompleted);
        EXPECT_EQ(result.report.reason.find("the header was never completed: the audio is taken to the end of the "
                                            "file") != std::string::npos,
                  c.neverCompleted)
            << result.report.reason;
        ASSERT_EQ(result.report.cutShort.has_value(), c.cut.has_value());
        if (c.cut) {
            EXPECT_EQ(result.report.cutShort->heldBytes, c.cut->heldBytes);
            EXPECT_EQ(result.report.cutShort->statedBytes, c.cut->statedBytes);
            EXPECT_NE(result.report.reason.find("the recording ends before its data size (550 of 1000 bytes)"),
                      std::string::npos)
                << result.report.reason;
        }
    }
}

// The whole frames of a last, partial block decode exactly as they would in
// a whole block; two channels keep the same length (frame pairs only).
TEST(ConvertRecording, TrailingWholeFramesAreDecoded) {
    struct Case {
        std::uint16_t tag;
        std::uint16_t channels;
        std::size_t dataBytes;
        std::size_t framesPerChannel;
    };
    const std::array<Case, 6> cases{{
        {kG729, 1, 95, 9},
        {kG7231, 1, 90, 4},
        {kG729, 2, 390, 19},   // one block, nine pairs, one unpaired frame left out
        {kG7231, 2, 450, 11},  // two blocks, one pair, half a frame left out
        {kG7231, 2, 230, 5},   // one block, one unpaired frame left out
        {kG729, 2, 15, 0},     // not even one pair
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tag " << c.tag << " channels " << c.channels << " bytes " << c.dataBytes);
        const std::size_t frameBytes = c.tag == kG729 ? 10 : 20;
        const std::size_t frameSamples = c.tag == kG729 ? 80 : 240;
        const Bytes data = RandomBytes(c.dataBytes, 17);
        std::vector<Bytes> channel[2];
        // Cuts the data into whole frames and deals them out in turn; a part of a frame at the end
        // fails the condition and is left out.
        for (std::size_t p = 0; (p + 1) * frameBytes <= data.size(); ++p) {
            const auto at = data.begin() + static_cast<std::ptrdiff_t>(p * frameBytes);
            channel[p % c.channels].emplace_back(at, at + static_cast<std::ptrdiff_t>(frameBytes));
        }
        std::vector<std::int16_t> expected[2];
        for (std::uint16_t k = 0; k < c.channels; ++k) {
            // Drops the frame that has no partner: 390 bytes are 39 frames, 20 for the first
            // channel and 19 for the second, and the row expects 19 of each.
            channel[k].resize(c.framesPerChannel);
            expected[k] = DecodeAlone(c.tag, channel[k]);
        }

        TempFolder dir;
        const auto result = Convert(dir, BuildRiff({{"fmt ", FormatPayload(c.tag, c.channels, 0, 0)}, {"data", data}}));
        ASSERT_TRUE(result.ok) << result.report.reason;
        const std::size_t samples = c.framesPerChannel * frameSamples * c.channels;
        EXPECT_EQ(Get32(*result.output, 40), samples * 2);
        EXPECT_EQ(result.report.outputBytes, samples * 2);
        const auto pcm = Samples(*result.output);
        ASSERT_EQ(pcm.size(), samples);
        for (std::size_t j = 0; j < samples; ++j) {
            ASSERT_EQ(pcm[j], expected[j % c.channels][j / c.channels]) << j;
        }
    }
}

// Whether the output folder is the source folder or an output name is a
// second link to the recording, the recording is refused as itself before
// anything is decoded, and left as it was.
TEST(ConvertRecording, NeverWritesOverItsSource) {
    struct Case {
        std::string name;
        Bytes recording;
        bool split;                 // --split-channels
        bool allEncodings;          // -a
        std::string linkedOutput;   // in out/, a hard link to the recording; empty: out/ is the source folder
        std::vector<std::string> files; // below the folder afterwards
    };
    const Bytes pcm = BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Bytes(64, 3)}});
    const Case cases[] = {
        {"the source folder", BuildRecording(kG729, 1, 2), false, false, "", {"rec.wav"}},
        {"the source folder, -a, a PCM recording", pcm, false, true, "", {"rec.wav"}},
        {"a link at the output name", BuildRecording(kG729, 1, 2), false, false, "rec.wav", {"out/rec.wav", "rec.wav"}},
        {"a link at a split output's name", BuildRecording(kG7231, 2, 2), true, false, "rec-2.wav",
         {"out/rec-2.wav", "rec.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        WriteFile(dir / "rec.wav", c.recording);
        fs::path out = dir.path();
        if (!c.linkedOutput.empty()) {
            out = dir / "out";
            fs::create_directories(out);
            std::error_code error;
            fs::create_hard_link(dir / "rec.wav", out / c.linkedOutput, error);
            if (error) continue; // no hard links on this file system
        }
        ConversionSettings settings;
        settings.splitChannels = c.split;
        settings.allEncodings = c.allEncodings;
        const ConvertReport report = ConvertRecording(dir / "rec.wav", "rec.wav", out, settings);
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(report.failureReason, FailureReason::WouldReplaceRecording);
        EXPECT_EQ(report.reason, "the output would replace the recording itself (target folder is the source folder)");
        EXPECT_EQ(report.outputBytes, 0u) << "nothing decoded";
        EXPECT_EQ(ReadFile(dir / "rec.wav"), c.recording);
        EXPECT_EQ(testing::FilesBelow(dir.path()), c.files);
    }
}

// A folder that held nothing when the run came to it has its output paths
// judged only when the outputs take their names: whatever has come to stand
// there since is refused or replaced then just as a look before the writing
// would have, and a recording is left as it was.
TEST(ConvertRecording, AFolderThatHeldNothingIsJudgedWhenTheOutputTakesItsName) {
    const Bytes recording = BuildRecording(kG729, 1, 2, 44);
    const Bytes other = BuildRecording(kG729, 1, 1, 45);
    struct Case {
        std::string what;
        std::function<void(const fs::path& out)> make; // what came to stand at out/rec.wav
        std::string reason;                             // empty: converted
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, ""},
        {"a recording", [&](const fs::path& out) { WriteFile(out / "rec.wav", other); }, "would replace the recording "},
        {"a folder", [](const fs::path& out) { WriteFile(out / "rec.wav" / "x", {}); }, "is not a regular file: a folder"},
        {"a file of other bytes", [](const fs::path& out) { WriteFile(out / "rec.wav", Bytes{'n', 'o'}); }, ""},
    };
    for (const Case& c : cases) {
        for (const bool heldNothing : {false, true}) {
            SCOPED_TRACE(c.what + (heldNothing ? ", in a folder that held nothing" : ""));
            TempFolder dir;
            WriteFile(dir / "in" / "rec.wav", recording);
            c.make(dir / "out");
            const ConversionSettings settings;
            const LeaveOutputAlone none;
            const fs::path source = dir / "in" / "rec.wav", name = "rec.wav", out = dir / "out";
            const RecordingToConvert one{source, name, out, settings, none, nullptr, heldNothing};
            const ConvertReport report = ConvertRecordingGroup(std::span(&one, 1)).front();
            if (c.reason.empty()) {
                EXPECT_TRUE(report.Converted()) << report.reason;
                EXPECT_EQ(ReadFile(out / "rec.wav").size(), 44u + 2 * 1600);
                EXPECT_EQ(testing::FilesBelow(out), std::vector<std::string>{"rec.wav"});
                continue;
            }
            EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
            EXPECT_NE(report.reason.find(c.reason), std::string::npos) << report.reason;
            if (c.what == "a recording") EXPECT_EQ(ReadFile(out / "rec.wav"), other);
            if (c.what == "a folder") EXPECT_TRUE(fs::is_directory(out / "rec.wav"));
            for (const auto& file : testing::FilesBelow(out)) {
                EXPECT_FALSE(IsTemporaryFileName(fs::path(file).filename().string())) << file;
            }
        }
    }
}

// A file stands where the folder should be. That is reported as a failure to create the output,
// with a code other than the OutputFolder given when the system refuses to make a folder.
TEST(ConvertRecording, OutputThatCannotBeCreatedIsAFailure) {
    TempFolder dir;
    WriteFile(dir / "in" / "rec.wav", BuildRecording(kG729, 1, 2));
    WriteFile(dir / "out", Bytes{1}); // a file where the folder should be
    const ConvertReport report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "out", {});
    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
    EXPECT_NE(report.reason.find("cannot create"), std::string::npos) << report.reason;
    EXPECT_EQ(report.failureReason, FailureReason::OutputCreate);
}

TEST(ConvertRecording, MissingSourceFails) {
    TempFolder dir;
    const ConvertReport report = ConvertRecording(dir / "nothing.wav", "nothing.wav", dir / "out", {});
    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
    EXPECT_NE(report.reason.find(platform::ErrorText(ENOENT)), std::string::npos) << report.reason;
    EXPECT_EQ(report.failureReason, FailureReason::SourceUnreadable);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "nothing.wav"));
}

// Whatever stands at the output path is replaced only when it is not a
// recording; a recording there stays byte for byte and the conversion fails
// before anything is decoded, naming it.
TEST(ConvertRecording, NeverReplacesARecordingAtTheOutputPath) {
    // What counts is whether the file at the output path is a recording, not whether it could be
    // converted: a file without a data chunk, one of three channels and one whose type letters are
    // wrong are all kept, while PCM, plain text and an empty file give way.
    struct Case {
        const char* name;
        Bytes existing;
        bool replaced;
    };
    const std::vector<Case> cases{
        {"another G.729A recording", BuildRecording(kG729, 1, 3, 40), false},
        {"a two-channel G.723.1 recording", BuildRecording(kG7231, 2, 2, 41), false},
        {"a damaged recording: no data chunk", BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}}), false},
        {"a recording of three channels", BuildRiff({{"fmt ", FormatPayload(kG7231, 3, 60, 0)}, {"data", Bytes(300)}}), false},
        {"a recording found by the older rules", [] {
             Bytes b = BuildRecording(kG729, 1, 2, 42);
             std::memcpy(b.data() + 8, "EVAW", 4);
             return b;
         }(), false},
        {"a PCM WAV file", BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Bytes(64, 3)}}), true},
        {"a file that is no WAV file", Bytes{'n', 'o', 't', 'e', 's'}, true},
        {"an empty file", Bytes{}, true},
    };
    const Bytes recording = BuildRecording(kG729, 1, 2, 43);
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "out" / "rec.wav", c.existing);
        const auto result = Convert(dir, recording);
        ASSERT_TRUE(result.output) << c.name;
        if (c.replaced) {
            EXPECT_TRUE(result.ok) << c.name << ": " << result.report.reason;
            EXPECT_EQ(result.output->size(), 44u + 2 * 1600) << c.name;
        } else {
            EXPECT_FALSE(result.ok) << c.name;
            EXPECT_EQ(result.report.outcome, ConvertOutcome::Failed) << c.name;
            EXPECT_EQ(result.report.reason, "would replace the recording " + (dir / "out" / "rec.wav").string()) << c.name;
            EXPECT_EQ(result.report.failureReason, FailureReason::WouldReplaceRecording) << c.name;
            EXPECT_EQ(result.report.outputBytes, 0u) << c.name << ": nothing decoded";
            EXPECT_EQ(*result.output, c.existing) << c.name;
        }
        EXPECT_EQ(testing::FilesBelow(dir / "out"), std::vector<std::string>{"rec.wav"}) << c.name;
    }
}

// With every encoding taken for recordings, a WAV file in another encoding
// at the output path is a recording too, and only what is known to be this
// program's own output goes: a marked output, or exactly the unmarked one a
// run without every encoding wrote for the same recording, told by its
// samples whatever its time (a copy or a coarse file system changes that),
// never by its header, size and time alone. Checked before decoding and
// again right before the output is put in place.
TEST(ConvertRecording, WithEveryEncodingOnlyThisProgramsOutputsAreReplaced) {
    TempFolder dir;
    const auto source = dir / "in" / "rec.wav";
    WriteFile(source, BuildRecording(kG729, 1, 2, 44));
    ConversionSettings all;
    all.allEncodings = true;
    const auto outputOf = [&](const ConversionSettings& settings, const std::string& folder) {
        EXPECT_TRUE(ConvertRecording(source, "rec.wav", dir / folder, settings).Converted());
        return ReadFile(dir / folder / "rec.wav");
    };
    const Bytes unmarked = outputOf({}, "plain");
    const Bytes marked = outputOf(all, "marked");
    ASSERT_EQ(unmarked.size(), 44u + 3200);
    ASSERT_EQ(marked.size(), 76u + 3200);
    EXPECT_TRUE(std::equal(unmarked.begin() + 44, unmarked.end(), marked.begin() + 76)) << "the same audio";
    WriteFile(dir / "other.wav", BuildRecording(kG729, 1, 1, 45));
    ASSERT_TRUE(ConvertRecording(dir / "other.wav", "other.wav", dir / "other", all).Converted());

    struct Case {
        const char* name;
        Bytes existing;
        bool keepsTheRecordingsTime; // else the time it got when written here
        bool replacedWithoutAll, replacedWithAll;
    };
    Bytes longer = unmarked;
    longer.push_back(0);
    // The other leg of the call: the same header and length, other samples.
    Bytes otherLeg = unmarked;
    std::fill(otherLeg.begin() + 44, otherLeg.end(), std::uint8_t{0x5A});
    const std::vector<Case> cases{
        {"a G.729A recording", BuildRecording(kG729, 1, 3, 46), true, false, false},
        {"a PCM WAV file", BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Bytes(3200, 3)}}), true, true,
         false},
        {"an A-law WAV file with a fact chunk",
         BuildRiff({{"fmt ", FormatPayload(6, 1, 1, 8)}, {"fact", Bytes{0x40, 6, 0, 0}}, {"data", Bytes(1600, 0xD5)}}),
         true, true, false},
        {"an MP3 stream in a WAV file", BuildRiff({{"fmt ", FormatPayload(0x55, 1, 1, 0)}, {"data", Bytes(99, 1)}}),
         true, true, true},
        {"the marked output of another recording", ReadFile(dir / "other" / "other.wav"), false, true, true},
        {"the unmarked output of this recording", unmarked, true, true, true},
        {"the same a moment older", unmarked, false, true, true},
        {"the same a byte longer", longer, true, true, false},
        {"a PCM recording of the same header, size and time", otherLeg, true, true, false},
    };
    const auto recorded = platform::ModificationTimeOf(source);
    ASSERT_TRUE(recorded);
    for (const Case& c : cases) {
        for (const bool withAll : {false, true}) {
            for (const bool pending : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (withAll ? ", every encoding" : "") +
                             (pending ? ", found when put in place" : ""));
                TempFolder out;
                const auto path = out / "rec.wav";
                const auto place = [&] {
                    // Through the platform's file: the time to the last digit it
                    // keeps (100 ns on Windows, where std::filesystem sets whole
                    // seconds only).
                    auto file = platform::OutputFile::CreateNew(path);
                    ASSERT_TRUE(file.Ok());
                    file->Write(c.existing);
                    if (c.keepsTheRecordingsTime) file->SetModificationTime(*recorded);
                    file->Close();
                };
                PendingOutputs sealed;
                if (!pending) place();
                ConvertReport report =
                    ConvertRecording(source, "rec.wav", out.path(), withAll ? all : ConversionSettings{}, {},
                                     pending ? &sealed : nullptr);
                if (pending) {
                    ASSERT_TRUE(report.Converted()) << report.reason;
                    place();
                    sealed.Place(report);
                }
                const bool replaced = withAll ? c.replacedWithAll : c.replacedWithoutAll;
                EXPECT_EQ(report.Converted(), replaced) << report.reason;
                EXPECT_EQ(ReadFile(path), replaced ? (withAll ? marked : unmarked) : c.existing);
                if (!replaced) {
                    EXPECT_EQ(report.failureReason, FailureReason::WouldReplaceRecording);
                    EXPECT_EQ(report.reason.find("would replace the recording " + path.string()), 0u) << report.reason;
                }
                EXPECT_EQ(testing::FilesBelow(out.path()), std::vector<std::string>{"rec.wav"});
            }
        }
    }
}

// With split channels each channel of a two-channel recording goes to an
// output of its own, and its audio is exactly that channel of the
// two-channel output, in every encoding, with the whole frames of a last,
// partial block too. A one-channel recording keeps its one output.
TEST(ConvertRecording, SplitOutputsHoldTheChannelsOfTheTwoChannelOutput) {
    const std::filesystem::path samples = std::filesystem::path(CORVANE_TEST_DATA_DIR) / ".." / ".." / "samples" /
                                          "recordings";
    // Three blocks and one more frame per channel.
    const auto withTrailingFrames = [](std::uint16_t tag, std::uint16_t channels, std::uint32_t seed) {
        // The extra frame is added before the multiplication by the channels, so each channel gets
        // one: for two-channel G.729A that is (300 + 10) * 2 = 620 bytes, 31 frames per channel.
        const std::size_t frameBytes = tag == kG729 ? 10 : 20;
        return BuildRiff({{"fmt ", FormatPayload(tag, channels, 0, 0)},
                          {"data", RandomBytes((3 * 100 + frameBytes) * channels, seed)}});
    };
    struct Case {
        std::string what;
        Bytes recording;
        std::string name;
        OutputEncoding encoding;
        std::vector<std::string> outputs;
    };
    const std::vector<Case> cases{
        {"G.729A", withTrailingFrames(kG729, 2, 50), "rec.wav", OutputEncoding::Pcm16, {"rec-1.wav", "rec-2.wav"}},
        {"G.723.1, A-law", withTrailingFrames(kG7231, 2, 51), "call.WAV", OutputEncoding::ALaw,
         {"call-1.WAV", "call-2.WAV"}},
        {"G.729A, µ-law", BuildRecording(kG729, 2, 2, 52), "a.b.wav", OutputEncoding::MuLaw, {"a.b-1.wav", "a.b-2.wav"}},
        {"G.729A sample", ReadFile(samples / "2026-12-01" / "agent-1001" / "call-0002.wav"), "call-0002.wav",
         OutputEncoding::Pcm16, {"call-0002-1.wav", "call-0002-2.wav"}},
        {"G.723.1 sample", ReadFile(samples / "2026-12-02" / "agent-1002" / "call-0004.WAV"), "call-0004.WAV",
         OutputEncoding::MuLaw, {"call-0004-1.WAV", "call-0004-2.WAV"}},
        {"one channel", withTrailingFrames(kG7231, 1, 53), "mono.wav", OutputEncoding::Pcm16, {"mono.wav"}},
        {"one channel, A-law", BuildRecording(kG729, 1, 2, 54), "m.WAV", OutputEncoding::ALaw, {"m.WAV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        WriteFile(dir / "in" / c.name, c.recording);
        ConversionSettings settings;
        settings.encoding = c.encoding;
        // The same source is converted twice into two folders, first to one output with all
        // channels and then split, so the first can serve as the reference.
        const ConvertReport whole = ConvertRecording(dir / "in" / c.name, c.name, dir / "whole", settings);
        ASSERT_TRUE(whole.Converted()) << whole.reason;
        settings.splitChannels = true;
        const ConvertReport split = ConvertRecording(dir / "in" / c.name, c.name, dir / "split", settings);
        ASSERT_TRUE(split.Converted()) << split.reason;
        ASSERT_EQ(testing::FilesBelow(dir / "split"), c.outputs);
        ASSERT_EQ(split.outputs.size(), c.outputs.size());
        for (std::size_t i = 0; i < c.outputs.size(); ++i) EXPECT_EQ(split.outputs[i], dir / "split" / c.outputs[i]);
        EXPECT_EQ(split.outputBytes, whole.outputBytes);

        const Bytes wav = ReadFile(dir / "whole" / c.name);
        // A one-channel recording is not split and keeps its name, so the whole file has to match,
        // header included.
        if (c.outputs.size() == 1) {
            EXPECT_EQ(ReadFile(dir / "split" / c.outputs[0]), wav);
            continue;
        }
        const std::size_t sampleBytes = Get16(wav, 34) / 8;
        // Half of the interleaved audio belongs to each channel. For the first case that is 31 *
        // 80 = 2480 samples, 9920 bytes in the two-channel file and 4960 in each output. The check
        // for more than 0 keeps the sample loop from passing on no samples.
        const std::uint32_t dataBytes = Get32(wav, 40) / 2;
        ASSERT_GT(dataBytes, 0u);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const Bytes out = ReadFile(dir / "split" / c.outputs[channel]);
            ASSERT_EQ(out.size(), 44u + dataBytes) << channel;
            EXPECT_EQ(Get32(out, 4), 36u + dataBytes);
            EXPECT_EQ(Get16(out, 20), Get16(wav, 20)) << "format tag";
            EXPECT_EQ(Get16(out, 22), 1u);
            EXPECT_EQ(Get32(out, 24), 8000u);
            EXPECT_EQ(Get32(out, 28), 8000u * sampleBytes);
            EXPECT_EQ(Get16(out, 32), sampleBytes);
            EXPECT_EQ(Get16(out, 34), Get16(wav, 34));
            EXPECT_EQ(Get32(out, 40), dataBytes);
            for (std::size_t j = 0; j < dataBytes / sampleBytes; ++j) {
                for (std::size_t b = 0; b < sampleBytes; ++b) {
                    // Sample j of a channel lies at index 2 * j + channel in the interleaved file.
                    // Sample 3 of the second channel has index 7 there, which with 16 bits is byte
                    // 44 + 14 = 58.
                    ASSERT_EQ(out[44 + j * sampleBytes + b], wav[44 + (2 * j + channel) * sampleBytes + b])
                        << "channel " << channel << ", sample " << j;
                }
            }
        }
    }
}

// Both outputs of a split recording are put in place, or neither: a
// recording at either name is refused before anything is written, and when
// the second output cannot take its name at the end, the first one, already
// in place, is removed again. Nothing of the conversion is left behind.
TEST(ConvertRecording, SplitOutputsAreBothInPlaceOrNeither) {
    const Bytes recording = BuildRecording(kG729, 2, 2, 60);
    const Bytes other = BuildRecording(kG7231, 1, 1, 61);
    const Bytes earlier = {'o', 'l', 'd'}; // an output of an earlier run
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path& out)> prepare;
        std::string reason;
        std::vector<std::string> files; // afterwards, in the output folder
        std::vector<std::pair<std::string, Bytes>> holds; // files that keep what they held
        FailureReason code = FailureReason::OutputPlace;
    };
    const std::vector<Case> cases{
        {"a recording at the first name", [&](const auto& out) { WriteFile(out / "rec-1.wav", other); },
         "would replace the recording ", {"rec-1.wav"}, {{"rec-1.wav", other}}, FailureReason::WouldReplaceRecording},
        {"a recording at the second name", [&](const auto& out) { WriteFile(out / "rec-2.wav", other); },
         "would replace the recording ", {"rec-2.wav"}, {{"rec-2.wav", other}}, FailureReason::WouldReplaceRecording},
        {"a folder at the first name", [&](const auto& out) { WriteFile(out / "rec-1.wav" / "x", {}); },
         "rec-1.wav is not a regular file: a folder", {"rec-1.wav/x"}, {}},
        {"a folder at the second name", [&](const auto& out) { WriteFile(out / "rec-2.wav" / "x", {}); },
         "rec-2.wav is not a regular file: a folder", {"rec-2.wav/x"}, {}},
        // The second rename fails after the first took its name: the first
        // name gets its earlier file back.
        {"an earlier output at the first name, a folder at the second",
         [&](const auto& out) {
             WriteFile(out / "rec-1.wav", earlier);
             WriteFile(out / "rec-2.wav" / "x", {});
         },
         "rec-2.wav is not a regular file: a folder", {"rec-1.wav", "rec-2.wav/x"}, {{"rec-1.wav", earlier}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        WriteFile(dir / "in" / "rec.wav", recording);
        c.prepare(dir / "out");
        ConversionSettings settings;
        settings.splitChannels = true;
        const ConvertReport report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "out", settings);
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
        // A folder at a name is refused as such, before anything is written.
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << report.reason;
        EXPECT_EQ(report.failureReason, c.code);
        EXPECT_TRUE(report.outputs.empty());
        EXPECT_EQ(testing::FilesBelow(dir / "out"), c.files);
        for (const auto& [name, bytes] : c.holds) EXPECT_EQ(ReadFile(dir / "out" / name), bytes) << name;
    }
}

// Outputs handed over sealed stand only under temporary names until they
// are placed, which may happen on another thread: then they are what a
// conversion that places them itself writes, with the recording's time.
// What comes to stand at an output name in between is found right before
// the rename: a recording there is kept, a rename that fails fails the file,
// and of a split recording both are in place or neither. Nothing of the
// conversion is left behind, also when the outputs are dropped unplaced.
TEST(ConvertRecording, SealedOutputsArePlacedLaterWholeOrNotAtAll) {
    const Bytes mono = BuildRecording(kG729, 1, 3, 70);
    const Bytes stereo = BuildRecording(kG7231, 2, 2, 71);
    const Bytes other = BuildRecording(kG729, 1, 1, 72);
    struct Case {
        std::string what;
        OutputFormat format;
        bool split;
        std::function<void(const std::filesystem::path& out)> between; // after the seal, before the place
        std::string reason;                                              // empty: converted
        std::vector<std::string> files;                                  // afterwards, in the output folder
    };
    const auto nothing = [](const std::filesystem::path&) {};
    std::vector<Case> cases{
        {"WAV", OutputFormat::Wav, false, nothing, "", {"rec.wav"}},
        {"split", OutputFormat::Wav, true, nothing, "", {"rec-1.wav", "rec-2.wav"}},
        {"a recording at the name", OutputFormat::Wav, false,
         [&](const auto& out) { WriteFile(out / "rec.wav", other); }, "would replace the recording ", {"rec.wav"}},
        {"a folder at the name", OutputFormat::Wav, false, [](const auto& out) { WriteFile(out / "rec.wav" / "x", {}); },
         "rec.wav is not a regular file: a folder", {"rec.wav/x"}},
        {"split, a recording at the second name", OutputFormat::Wav, true,
         [&](const auto& out) { WriteFile(out / "rec-2.wav", other); }, "would replace the recording ", {"rec-2.wav"}},
        {"split, a folder at the second name", OutputFormat::Wav, true,
         [](const auto& out) { WriteFile(out / "rec-2.wav" / "x", {}); }, "rec-2.wav is not a regular file: a folder",
         {"rec-2.wav/x"}},
    };
    if (OutputFormatAvailable(OutputFormat::Flac)) {
        cases.push_back({"FLAC", OutputFormat::Flac, false, nothing, "", {"rec.flac"}});
        cases.push_back({"split FLAC, a folder at the second name", OutputFormat::Flac, true,
                         [](const auto& out) { WriteFile(out / "rec-2.flac" / "x", {}); },
                         "rec-2.flac is not a regular file: a folder", {"rec-2.flac/x"}});
    }
    // Alone, and synced together with another conversion's outputs in
    // another folder (as placing threads do when results wait).
    for (const bool together : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (together ? ", synced together" : ""));
        TempFolder dir;
        const auto source = dir / "in" / "rec.wav";
        WriteFile(source, c.split ? stereo : mono);
        ConversionSettings settings;
        settings.format = c.format;
        settings.splitChannels = c.split;
        const ConvertReport expected = ConvertRecording(source, "rec.wav", dir / "ref", settings);
        ASSERT_TRUE(expected.Converted()) << expected.reason;

        PendingOutputs pending;
        ConvertReport report = ConvertRecording(source, "rec.wav", dir / "out", settings, {}, &pending);
        ASSERT_TRUE(report.Converted()) << report.reason;
        ASSERT_FALSE(pending.Empty());
        ASSERT_EQ(report.outputs.size(), c.split ? 2u : 1u);
        for (const auto& name : testing::FilesBelow(dir / "out")) {
            EXPECT_TRUE(IsTemporaryFileName(name)) << name << ": only temporary files before the place";
        }
        PendingOutputs companion;
        ConvertReport companionReport;
        if (together) {
            WriteFile(dir / "in2" / "other.wav", other);
            companionReport = ConvertRecording(dir / "in2" / "other.wav", "other.wav", dir / "out2", {}, {}, &companion);
            ASSERT_TRUE(companionReport.Converted()) << companionReport.reason;
            PendingOutputs* const batch[] = {&pending, &companion};
            PendingOutputs::SyncTogether(batch);
        }
        c.between(dir / "out");
        std::thread([&report, outputs = std::move(pending)]() mutable { outputs.Place(report); }).join();
        if (together) {
            companion.Place(companionReport);
            EXPECT_TRUE(companionReport.Converted()) << companionReport.reason;
            EXPECT_EQ(ReadFile(dir / "out2" / "other.wav"),
                      ReadFile(ConvertRecording(dir / "in2" / "other.wav", "other.wav", dir / "ref2", {}).Converted()
                                   ? dir / "ref2" / "other.wav"
                                   : dir / "missing"));
            EXPECT_EQ(platform::ModificationTimeOf(dir / "out2" / "other.wav"),
                      platform::ModificationTimeOf(dir / "in2" / "other.wav"));
        }

        EXPECT_EQ(testing::FilesBelow(dir / "out"), c.files);
        if (c.reason.empty()) {
            EXPECT_TRUE(report.Converted()) << report.reason;
            EXPECT_EQ(testing::FilesBelow(dir / "ref"), c.files);
            for (const auto& name : c.files) {
                EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / "ref" / name)) << name;
                EXPECT_EQ(platform::ModificationTimeOf(dir / "out" / name), platform::ModificationTimeOf(source))
                    << name << ": the recording's time";
            }
            continue;
        }
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << report.reason;
        EXPECT_EQ(report.failureReason, c.reason.starts_with("would replace") ? FailureReason::WouldReplaceRecording
                                                                               : FailureReason::OutputPlace);
        EXPECT_TRUE(report.outputs.empty());
        if (c.files.front().find('/') == std::string::npos) {
            EXPECT_EQ(ReadFile(dir / "out" / c.files.front()), other) << "the recording stays as it was";
        }
    }

    // Dropped unplaced: nothing stays.
    TempFolder dir;
    WriteFile(dir / "in" / "rec.wav", stereo);
    ConversionSettings settings;
    settings.splitChannels = true;
    {
        PendingOutputs pending;
        ASSERT_TRUE(ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "out", settings, {}, &pending).Converted());
        ASSERT_EQ(testing::FilesBelow(dir / "out").size(), 2u);
    }
    EXPECT_EQ(testing::FilesBelow(dir / "out"), std::vector<std::string>{});
}

// Outputs that a later recording keeps are left alone: the other output is
// written; with every output left alone, nothing is.
TEST(ConvertRecording, OutputsLeftAloneAreNotWritten) {
    TempFolder dir;
    WriteFile(dir / "in" / "rec.wav", BuildRecording(kG7231, 2, 2, 62));
    WriteFile(dir / "out" / "rec-1.wav", Bytes{'k', 'e', 'p', 't'});
    ConversionSettings settings;
    settings.splitChannels = true;
    const auto firstAlone = [&](const std::filesystem::path& p) { return p == dir / "out" / "rec-1.wav"; };
    ConvertReport report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "out", settings, firstAlone);
    ASSERT_TRUE(report.Converted()) << report.reason;
    EXPECT_EQ(report.outputs, std::vector<std::filesystem::path>{dir / "out" / "rec-2.wav"});
    EXPECT_EQ(ReadFile(dir / "out" / "rec-1.wav"), (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_EQ(Get16(ReadFile(dir / "out" / "rec-2.wav"), 22), 1u);

    report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "none", settings,
                              [](const std::filesystem::path&) { return true; });
    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(report.failureReason, FailureReason::LeftToAnother);
    EXPECT_FALSE(std::filesystem::exists(dir / "none" / "rec-1.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none" / "rec-2.wav"));
}

// An output past the 4 GiB that a WAV header can describe is refused before
// anything is written, from the audio the recording really holds: the
// smaller of its stated data size and what the file holds. The recordings
// are sparse files, so no gigabytes are written.
TEST(ConvertRecording, OutputPastTheWavSizeLimitIsRefusedBeforeWriting) {
    // The RIFF size field has 32 bits and counts the 36 header bytes after it along with the
    // audio.
    constexpr std::uint64_t kLimit = 0xFFFFFFFFull - 36; // audio bytes after the 44-byte header
    struct Case {
        const char* name;
        std::uint16_t tag;
        std::uint16_t channels;
        ConversionSettings settings;
        std::uint64_t held;       // audio bytes the file holds
        std::uint32_t statedSize; // of the data chunk
        bool refused;
    };
    ConversionSettings alaw;
    alaw.encoding = OutputEncoding::ALaw;
    ConversionSettings mixed;
    mixed.monoOutput = true;
    // This is 26843545 frames, or 4294967200 bytes, 59 below the limit. One frame more makes
    // 4294967360 bytes, 101 past it, so the first row tests the boundary from above.
    const std::uint64_t g729Frames = kLimit / 160; // the most whole G.729A frames as 16-bit PCM
    // The other three refused rows each come to 5033164800 bytes of output: 200 MiB of G.723.1
    // hold 10485760 frames of 480 bytes, and 600 MiB of G.729A hold 62914560 frames of 80 A-law
    // bytes or 31457280 pairs of 160 mixed PCM bytes. The last two rows show that either figure,
    // stated or held, can bring the output down to 100 frames.
    const std::vector<Case> cases{
        {"one G.729A frame too many", kG729, 1, {}, (g729Frames + 1) * 10, 0xFFFFFFFF, true},
        {"G.723.1, two channels interleaved", kG7231, 2, {}, 200u << 20, 0xFFFFFFFF, true},
        {"A-law, 600 MiB of G.729A", kG729, 1, alaw, 600u << 20, 0xFFFFFFFF, true},
        {"mixed, 600 MiB of two-channel G.729A", kG729, 2, mixed, 600u << 20, 0xFFFFFFFF, true},
        {"the file holds little, whatever its data size says", kG729, 1, {}, 1000, 0xFFFFFFFF, false},
        {"the data size says little, whatever the file holds", kG729, 1, {}, 600u << 20, 1000, false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const auto source = dir / "in" / "big.wav";
        WriteFile(source, BuildRiff({{"fmt ", FormatPayload(c.tag, c.channels, 0, 0)}, {"data", {}}}, c.statedSize));
        // The header takes 44 bytes with an empty data chunk; growing the file gives it the audio
        // length without writing the audio.
        std::filesystem::resize_file(source, 44 + c.held);
        const ConvertReport report = ConvertRecording(source, "big.wav", dir / "out", c.settings);
        EXPECT_EQ(report.Converted(), !c.refused) << c.name << ": " << report.reason;
        if (c.refused) {
            EXPECT_NE(report.reason.find("past the 4 GiB size limit of a WAV file"), std::string::npos)
                << c.name << ": " << report.reason;
            EXPECT_EQ(report.failureReason, FailureReason::OutputTooLarge) << c.name;
            EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.name;
        }
    }
}

} // namespace
} // namespace corvane::convert

namespace corvane::convert {
namespace {

// A group of recordings of every kind, converted in lockstep, gives each one
// exactly what converting it alone gives: report, outputs and nothing else
// in its output folder. Ones that fail before their audio, part-way (the
// file-size limit stops the longest output's writes) or have no audio at
// all drop out and leave the others going, in whatever order they come.
TEST(ConvertRecordingGroup, EachRecordingGetsItsConversionAlone) {
    struct Member {
        std::string what;
        Bytes recording;
        ConversionSettings settings{};
        bool pending = false;
        bool folderIsAFile = false; // its output folder cannot be made
    };
    ConversionSettings split;
    split.splitChannels = true;
    ConversionSettings mixed;
    mixed.monoOutput = true;
    mixed.encoding = OutputEncoding::MuLaw;
    Bytes cut = BuildRecording(kG729, 2, 3, 5); // 2 blocks, 3 frame pairs and a part of a frame
    cut.erase(cut.end() - 135, cut.end());
    const std::vector<Member> all{
        {"G.729A, one channel", BuildRecording(kG729, 1, 3, 1)},
        {"G.729A, two channels, left pending", BuildRecording(kG729, 2, 2, 2), {}, true},
        {"G.723.1, two channels", BuildRecording(kG7231, 2, 2, 3)},
        {"G.729A, cut", cut},
        {"G.729A, no audio", BuildRecording(kG729, 1, 0, 4)},
        {"G.729A, longest: fails part-way", BuildRecording(kG729, 1, 40, 6)},
        {"G.729A, two channels split", BuildRecording(kG729, 2, 3, 7), split, true},
        {"G.723.1, one channel", BuildRecording(kG7231, 1, 1, 8)},
        {"G.729A, two channels mixed to mu-law", BuildRecording(kG729, 2, 4, 9), mixed},
        {"output folder cannot be made", BuildRecording(kG729, 1, 2, 10), {}, false, true},
        {"not a recording", Bytes{'x'}},
    };
    // Orders in which the group comes: as listed, reversed, and the
    // failing ones among the first.
    std::vector<std::vector<std::size_t>> orders(3);
    for (std::size_t i = 0; i < all.size(); ++i) {
        orders[0].push_back(i);
        orders[1].insert(orders[1].begin(), i);
    }
    orders[2] = {5, 9, 0, 1, 2, 10, 3, 4, 6, 7, 8};

    TempFolder dir;
    const auto in = [&](std::size_t i) { return dir / "in" / (std::to_string(i) + ".wav"); };
    const auto out = [&](std::size_t i) { return dir / ("out" + std::to_string(i)); };
    for (std::size_t i = 0; i < all.size(); ++i) WriteFile(in(i), all[i].recording);
    const auto prepare = [&] {
        for (std::size_t i = 0; i < all.size(); ++i) {
            std::filesystem::remove_all(out(i));
            if (all[i].folderIsAFile) WriteFile(out(i), Bytes{1});
        }
    };
    const auto place = [&](std::vector<PendingOutputs>& pending, std::vector<ConvertReport>& reports) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].pending) pending[i].Place(reports[i]);
        }
    };
#ifndef _WIN32
    // Above every other output, below the longest one's 64 KB.
    const testing::FileSizeLimit full(20000);
#endif

    // Alone, one by one.
    prepare();
    std::vector<PendingOutputs> alonePending(all.size());
    std::vector<ConvertReport> alone;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto name = in(i).filename();
        alone.push_back(ConvertRecording(in(i), name, out(i), all[i].settings, {},
                                         all[i].pending ? &alonePending[i] : nullptr));
    }
    place(alonePending, alone);
    std::vector<std::map<std::string, Bytes>> aloneFiles;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::map<std::string, Bytes> files;
        if (std::filesystem::is_directory(out(i))) {
            for (const auto& name : testing::FilesBelow(out(i))) files[name] = ReadFile(out(i) / name);
        }
        aloneFiles.push_back(std::move(files));
    }
#ifndef _WIN32
    ASSERT_EQ(alone[5].outcome, ConvertOutcome::Failed);
    ASSERT_EQ(alone[5].reason, "cannot write the output: File too large");
    ASSERT_EQ(alone[5].failureReason, FailureReason::OutputWrite);
#endif
    ASSERT_TRUE(alone[3].Converted()) << alone[3].reason;
    ASSERT_FALSE(alone[9].Converted());

    for (const auto& order : orders) {
        prepare();
        const LeaveOutputAlone none;
        std::vector<std::filesystem::path> names;
        for (std::size_t i = 0; i < all.size(); ++i) names.push_back(in(i).filename());
        std::vector<std::filesystem::path> sources, folders;
        for (std::size_t i = 0; i < all.size(); ++i) {
            sources.push_back(in(i));
            folders.push_back(out(i));
        }
        std::vector<PendingOutputs> pending(all.size());
        std::vector<RecordingToConvert> group;
        for (const std::size_t i : order) {
            group.push_back({sources[i], names[i], folders[i], all[i].settings, none,
                             all[i].pending ? &pending[i] : nullptr});
        }
        const std::vector<ConvertReport> grouped = ConvertRecordingGroup(group);
        ASSERT_EQ(grouped.size(), all.size());
        std::vector<ConvertReport> reports(all.size());
        for (std::size_t k = 0; k < order.size(); ++k) reports[order[k]] = grouped[k];
        place(pending, reports);
        for (std::size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(all[i].what);
            EXPECT_EQ(reports[i].outcome, alone[i].outcome);
            EXPECT_EQ(reports[i].reason, alone[i].reason);
            EXPECT_EQ(reports[i].failureReason, alone[i].failureReason);
            EXPECT_EQ(reports[i].inputBytes, alone[i].inputBytes);
            EXPECT_EQ(reports[i].outputBytes, alone[i].outputBytes);
            EXPECT_EQ(reports[i].decoderWarnings, alone[i].decoderWarnings);
            EXPECT_EQ(reports[i].outputs, alone[i].outputs);
            std::map<std::string, Bytes> files;
            if (std::filesystem::is_directory(out(i))) {
                for (const auto& name : testing::FilesBelow(out(i))) files[name] = ReadFile(out(i) / name);
            }
            EXPECT_TRUE(files == aloneFiles[i]) << "the same files, byte for byte";
        }
    }
}

} // namespace
} // namespace corvane::convert
