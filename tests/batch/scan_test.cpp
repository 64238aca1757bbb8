#include "batch/scan.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/walk.h"
#include "fixtures.h"
#include "platform/path.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::Inspection;
using convert::RecordingState;
using namespace testing::fixtures;

// Frames of speech from the decoders' test vectors: a FLAC output of them
// compresses as a real call's does.
Bytes Speech(const char* vector) { return ReadFile(fs::path(CORVANE_TEST_DATA_DIR) / "vectors" / vector); }

Bytes Recording(std::uint16_t tag, std::uint16_t channels, const Bytes& frames,
                std::optional<std::uint32_t> statedSize = {}) {
    const std::uint16_t frameBytes = tag == kG729 ? 10 : 20;
    Bytes data;
    // Two channels: each frame beside one from half the stream later.
    const std::size_t count = frames.size() / frameBytes;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const std::size_t frame = (i + c * count / 2) % count;
            data.insert(data.end(), frames.begin() + static_cast<std::ptrdiff_t>(frame * frameBytes),
                        frames.begin() + static_cast<std::ptrdiff_t>((frame + 1) * frameBytes));
        }
    }
    const auto align = static_cast<std::uint16_t>(frameBytes * channels);
    return BuildRiff({{"fmt ", FormatPayload(tag, channels, align, tag == kG729 ? 1 : 0)}, {"data", data}},
                     statedSize);
}

// An archive with a file in every state, and some that no run takes.
struct Archive {
    // Must stay declared before `source`, whose initializer uses it: members are initialized in
    // order of declaration.
    TempFolder dir;
    fs::path source = dir / "archive";

    Archive() {
        const Bytes g729 = Speech("g729a/call_a.g729");
        const Bytes g7231 = Speech("g7231/call_a_vad.g7231");
        WriteFile(source / "a" / "call-1.wav", Recording(kG729, 1, g729));
        WriteFile(source / "a" / "call-2.wav", Recording(kG729, 2, g729));
        WriteFile(source / "b" / "talk-1.WAV", Recording(kG7231, 1, g7231));
        WriteFile(source / "b" / "talk-2.wav", Recording(kG7231, 2, g7231));
        Bytes cut = Recording(kG729, 1, g729);
        cut.erase(cut.end() - 4000, cut.end());
        WriteFile(source / "cut.wav", cut);
        WriteFile(source / "open.wav", Recording(kG729, 1, g729, 0));
        WriteFile(source / "three.wav",
                  BuildRiff({{"fmt ", FormatPayload(kG729, 3, 30, 1)}, {"data", Bytes(300, 0)}}));
        WriteFile(source / "pcm.wav", BuildRiff({{"fmt ", FormatPayload(0x0001, 1, 2, 16)}, {"data", Bytes(800)}}));
        WriteFile(source / "notes.txt", {'x'});
        WriteFile(source / ".old" / "hidden.wav", Recording(kG729, 1, g729));
#ifndef _WIN32
        ::mkfifo((source / "pipe.wav").c_str(), 0600);
#endif
        // The oldest and the newest recording.
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(source / "b" / "talk-1.WAV", now - std::chrono::hours(24 * 400));
        fs::last_write_time(source / "cut.wav", now + std::chrono::hours(1));
    }
};

// What one scan handed on: `order` and `inspections` run in step, so the same index in both means
// the same file.
struct Scanned {
    std::vector<fs::path> order;
    std::vector<Inspection> inspections;
    ScanSummary summary;
};

Scanned ScanArchive(const fs::path& source) {
    std::atomic<bool> stop{false};
    Scanned scanned;
    const ScanVisit visit = [&](const Candidate& c, const Inspection& i) {
        scanned.order.push_back(c.sourcePath);
        scanned.inspections.push_back(i);
        scanned.summary.Add(c, i);
    };
    EXPECT_TRUE(Scan(FolderFeed(source, stop), convert::RecordingKinds::Speech, stop, visit));
    return scanned;
}

TEST(Scan, WalksAsARunAndSumsUpEveryState) {
    Archive archive;
    const Scanned scanned = ScanArchive(archive.source);

    std::vector<fs::path> walked;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(VisitCandidates(archive.source, {}, false, stop, [&](const Candidate& c) {
        walked.push_back(c.sourcePath);
    }));
    // Compares sequences, not just sets: the scan must meet the files in the very order of the
    // walk.
    EXPECT_EQ(scanned.order, walked);

    const ScanSummary& summary = scanned.summary;
#ifdef _WIN32
    const std::size_t notRecordings = 1;
#else
    const std::size_t notRecordings = 2; // and the pipe
#endif
    // The seven are two files each in a and b, then cut.wav, open.wav and three.wav. The text file
    // and the recording under .old are not counted at all.
    EXPECT_EQ(summary.Files(), 7 + notRecordings);
    EXPECT_EQ(summary.Count(RecordingState::Whole), 4u);
    EXPECT_EQ(summary.Count(RecordingState::Incomplete), 1u);
    EXPECT_EQ(summary.Count(RecordingState::NeverCompleted), 1u);
    EXPECT_EQ(summary.Count(RecordingState::Damaged), 1u);
    EXPECT_EQ(summary.Count(RecordingState::NotARecording), notRecordings);

    // call_a: 4445 G.729A frames (44.45 s), 400 of them cut off once; call_a_vad:
    // 1481 G.723.1 slots.
    const std::map<std::pair<std::string, std::uint16_t>, ScanSummary::Group>& groups = summary.Groups();
    // One group for each codec and channel count. The three-channel file is counted as damaged but
    // adds no group.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups.at({"g729a", 1}).files, 3u);
    EXPECT_DOUBLE_EQ(groups.at({"g729a", 1}).Seconds(), 44.45 + 44.45 + 40.45);
    EXPECT_EQ(groups.at({"g729a", 2}).files, 1u);
    EXPECT_DOUBLE_EQ(groups.at({"g7231", 1}).Seconds(), 1481 * 0.03);
    // Sums over channel counts: the one-channel and two-channel files last 44.43 s each, 88.86 s
    // together.
    EXPECT_DOUBLE_EQ(summary.SecondsByCodec().at("g7231"), 2 * 1481 * 0.03);

    // Asserted, not expected, because the lines below dereference all three.
    ASSERT_TRUE(summary.Largest() && summary.Oldest() && summary.Newest());
    // Its audio is 4445 x 20 = 88,900 bytes, against 1481 x 40 = 59,240 for talk-2.wav.
    EXPECT_EQ(summary.Largest()->source, archive.source / "a" / "call-2.wav");
    EXPECT_EQ(summary.Oldest()->source, archive.source / "b" / "talk-1.WAV");
    EXPECT_EQ(summary.Newest()->source, archive.source / "cut.wav");
}

// The output formats, each with the kind of output the scan expects of it:
// first those a run of speech alone is checked in, then Opus and MP3.
struct OutputCase {
    convert::OutputFormat format;
    convert::OutputEncoding encoding;
    OutputKind kind;
};
constexpr OutputCase kOutputs[] = {
    {convert::OutputFormat::Wav, convert::OutputEncoding::Pcm16, OutputKind::WavPcm},
    {convert::OutputFormat::Wav, convert::OutputEncoding::ALaw, OutputKind::WavALaw},
    {convert::OutputFormat::Flac, convert::OutputEncoding::Pcm16, OutputKind::Flac},
    {convert::OutputFormat::Opus, convert::OutputEncoding::Pcm16, OutputKind::Opus},
    {convert::OutputFormat::Mp3, convert::OutputEncoding::Pcm16, OutputKind::Mp3},
};
constexpr std::size_t kSpeechOutputs = 3;

// What a run wrote: its bytes and its files.
struct Written {
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
};

// What a run of `folder`'s `source` (taking every encoding or not) to `output`
// writes into a folder of its own below `folder`; nullopt when its feed fails.
std::optional<Written> RunOf(const fs::path& folder, const fs::path& source, const OutputCase& output,
                             bool allEncodings) {
    convert::ConversionSettings settings;
    settings.allEncodings = allEncodings;
    settings.format = output.format;
    settings.encoding = output.encoding;
    const fs::path target = folder / std::string(OutputKindName(output.kind));
    std::atomic<bool> stop{false};
    if (!ConvertFolder(source, target, settings, 1, stop).feed) return std::nullopt;
    Written written;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        if (!entry.is_regular_file()) continue;
        written.bytes += entry.file_size();
        ++written.files;
    }
    return written;
}

// The summary's expectation for `kind` against what a run wrote: exactly
// for WAV, close for the estimates.
void ExpectSizeOfARun(const ScanSummary& summary, OutputKind kind, std::uintmax_t written) {
    if (IsEstimate(kind)) {
        EXPECT_NEAR(static_cast<double>(summary.Expected(kind)), static_cast<double>(written), 0.1 * written);
    } else {
        EXPECT_EQ(summary.Expected(kind), written);
    }
}

// WAV sizes are exact; FLAC's estimate is close to what a run writes.
TEST(Scan, ExpectsTheOutputSizesOfARealRun) {
    Archive archive;
    const ScanSummary summary = ScanArchive(archive.source).summary;
    for (const OutputCase& output : std::span(kOutputs).first(kSpeechOutputs)) {
        SCOPED_TRACE(std::string(OutputKindName(output.kind)));
        if (!convert::OutputFormatAvailable(output.format)) continue;
        const std::optional<Written> written = RunOf(archive.dir.path(), archive.source, output, false);
        ASSERT_TRUE(written) << "the run's feed failed";
        ExpectSizeOfARun(summary, output.kind, written->bytes);
    }
}

// A 16-bit PCM WAV file at `rate` of speech samples (16-bit little-endian
// bytes); two channels: each sample beside one from half the stream later.
Bytes PcmWave(const Bytes& speech, std::uint16_t channels, std::uint32_t rate) {
    Bytes format;
    Put16(format, 1);
    Put16(format, channels);
    Put32(format, rate);
    Put32(format, rate * 2u * channels);
    Put16(format, static_cast<std::uint16_t>(2 * channels));
    Put16(format, 16);
    const std::size_t count = speech.size() / 2;
    Bytes data;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const std::size_t at = 2 * ((i + c * count / 2) % count);
            data.insert(data.end(), speech.begin() + static_cast<std::ptrdiff_t>(at),
                        speech.begin() + static_cast<std::ptrdiff_t>(at + 2));
        }
    }
    return BuildRiff({{"fmt ", format}, {"data", data}});
}

// Beside a G.729A call, WAV files in another encoding at other rates: the
// G.729A decoder's output for it taken as audio at those rates (speech as
// far as the encoders go, sample for sample).
struct MixedArchive {
    TempFolder dir;
    fs::path source = dir / "archive";
    std::size_t speechSamples = 0;

    MixedArchive() {
        WriteFile(source / "call.wav", Recording(kG729, 1, Speech("g729a/call_a.g729")));
        const Bytes speech = Speech("g729a/call_a.pcm");
        speechSamples = speech.size() / 2;
        const Bytes part(speech.begin(), speech.begin() + 2 * 24000);
        WriteFile(source / "wide.wav", PcmWave(speech, 1, 16000));
        WriteFile(source / "studio.wav", PcmWave(speech, 2, 44100));
        WriteFile(source / "odd.wav", PcmWave(part, 1, 11025));  // no Opus (nor at 44.1 kHz)
        WriteFile(source / "hifi.wav", PcmWave(part, 1, 96000)); // neither Opus nor MP3
        WriteFile(source / "mpeg.wav", BuildRiff({{"fmt ", FormatPayload(0x0055, 1, 1, 0)}, {"data", Bytes(400)}}));
    }
};

Scanned ScanWithEveryEncoding(const fs::path& source) {
    std::atomic<bool> stop{false};
    Scanned scanned;
    EXPECT_TRUE(Scan(FolderFeed(source, stop), convert::RecordingKinds::AllEncodings, stop,
                     [&](const Candidate& c, const Inspection& i) { scanned.summary.Add(c, i); }));
    return scanned;
}

// Lengths at different rates add up exactly, by codec and channel count.
TEST(Scan, WithEveryEncodingSumsUpRecordingsAtEveryRate) {
    if (!convert::OtherEncodingsAvailable()) GTEST_SKIP() << "this build reads no other encodings";
    MixedArchive archive;
    const ScanSummary summary = ScanWithEveryEncoding(archive.source).summary;
    EXPECT_EQ(summary.Files(), 6u);
    EXPECT_EQ(summary.Count(RecordingState::Whole), 5u);
    EXPECT_EQ(summary.Count(RecordingState::NotARecording), 1u);
    const auto n = static_cast<double>(archive.speechSamples);
    const auto& groups = summary.Groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.at({"pcm16", 1}).files, 3u);
    EXPECT_DOUBLE_EQ(groups.at({"pcm16", 1}).Seconds(), n / 16000 + 24000.0 / 11025 + 24000.0 / 96000);
    EXPECT_DOUBLE_EQ(groups.at({"pcm16", 2}).Seconds(), n / 44100);
    EXPECT_DOUBLE_EQ(groups.at({"g729a", 1}).Seconds(), 44.45);
    EXPECT_DOUBLE_EQ(summary.SecondsByCodec().at("pcm16"),
                     n / 16000 + n / 44100 + 24000.0 / 11025 + 24000.0 / 96000);
    EXPECT_DOUBLE_EQ(summary.Seconds(), 44.45 + summary.SecondsByCodec().at("pcm16"));
    EXPECT_EQ(summary.LeftOut(OutputKind::Opus), 3u); // 44.1, 11.025 and 96 kHz
    EXPECT_EQ(summary.LeftOut(OutputKind::Mp3), 1u);
    for (const OutputKind kind : {OutputKind::WavPcm, OutputKind::WavALaw, OutputKind::Flac}) {
        EXPECT_EQ(summary.LeftOut(kind), 0u);
    }
}

// Every output format's expectation holds for a run taking every encoding:
// WAV exactly (behind such a run's marked headers), the others close to
// what it writes, and nothing for the recordings at a rate it cannot write.
TEST(Scan, WithEveryEncodingExpectsTheOutputSizesOfARealRun) {
    if (!convert::OtherEncodingsAvailable()) GTEST_SKIP() << "this build reads no other encodings";
    MixedArchive archive;
    const ScanSummary summary = ScanWithEveryEncoding(archive.source).summary;
    for (const OutputCase& output : kOutputs) {
        SCOPED_TRACE(std::string(OutputKindName(output.kind)));
        if (!convert::OutputFormatAvailable(output.format)) continue;
        const std::optional<Written> written = RunOf(archive.dir.path(), archive.source, output, true);
        ASSERT_TRUE(written) << "the run's feed failed";
        EXPECT_EQ(written->files, 5 - summary.LeftOut(output.kind));
        ExpectSizeOfARun(summary, output.kind, written->bytes);
    }
}

TEST(Scan, TakesAPipeAndAnUnreachableFileAsARunDoes) {
    // The verdict comes from the candidate's own fields, here the false that marks it as not a
    // regular file, so no real pipe is needed.
    const Inspection pipe = InspectCandidate(Candidate{"x.wav", "x.wav", {}, false});
    EXPECT_EQ(pipe.state, RecordingState::NotARecording);
    EXPECT_EQ(pipe.problem, "not a regular file");
    const Inspection dangling = InspectCandidate(Candidate{"y.wav", "y.wav", {}, true, ENOENT});
    EXPECT_EQ(dangling.state, RecordingState::Damaged);
    EXPECT_EQ(dangling.problem, "cannot open: " + platform::ErrorText(ENOENT)); // a run's reason for it
}

TEST(Scan, StopsAfterTheFileUnderWay) {
    Archive archive;
    std::atomic<bool> stop{false};
    std::size_t scanned = 0;
    const ScanVisit visit = [&](const Candidate&, const Inspection&) {
        ++scanned;
        stop = true;
    };
    EXPECT_TRUE(Scan(FolderFeed(archive.source, stop), convert::RecordingKinds::Speech, stop, visit));
    EXPECT_EQ(scanned, 1u);
}

} // namespace
} // namespace corvane::batch
