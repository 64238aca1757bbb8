// Runs with -a: WAV files in other encodings are recordings like G.729A and
// G.723.1 ones, night after night: converted at their own rate, up to date
// when unchanged, never replaced and never taken for an output, and in the
// same-output chains of a flat run. A run's own earlier outputs (marked, or
// those of a run without -a) are replaced.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_run.h"
#include "convert/settings.h"
#include "fixtures.h"

namespace corvane::cli {
namespace {

using namespace testing::fixtures;
using testing::Cli;
using testing::CliRun;
using testing::Quote;
using testing::StatusesOf;

// A WAV file in format `tag` whose format fields agree with each other.
Bytes WavFile(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes& data) {
    Bytes format;
    testing::Put16(format, tag);
    testing::Put16(format, channels);
    testing::Put32(format, rate);
    testing::Put32(format, rate * channels * bits / 8);
    testing::Put16(format, static_cast<std::uint16_t>(channels * bits / 8));
    testing::Put16(format, bits);
    return testing::BuildRiff({{"fmt ", format}, {"data", data}});
}

std::uint32_t RateOf(const Bytes& wav) { return testing::Get32(wav, 24); }

class CliAllEncodings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!convert::OtherEncodingsAvailable()) GTEST_SKIP() << "this build reads no other encodings";
    }
};

TEST_F(CliAllEncodings, NightlyRunsConvertEveryEncodingAndReplaceOnlyTheirOwnOutputs) {
    TempFolder dir;
    const auto in = dir / "in";
    const auto out = dir / "out";
    const Bytes pcm = WavFile(1, 1, 8000, 16, testing::RandomBytes(2000, 1));
    WriteFile(in / "a.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(in / "sub" / "pcm.wav", pcm); // already what a run writes: written all the same
    WriteFile(in / "sub" / "alaw.wav", WavFile(6, 2, 16000, 8, testing::RandomBytes(3200, 2)));
    WriteFile(in / "three.wav", WavFile(1, 3, 8000, 16, testing::RandomBytes(600, 3)));
    WriteFile(in / "mp3.wav", WavFile(0x55, 1, 8000, 0, testing::RandomBytes(100, 4)));
    const auto run = [&](const std::string& options) {
        return Cli("-r -j 1 --json " + options + " " + Quote(in) + " " + Quote(out));
    };

    // Without -a they are passed over, as ever; the one recording converts.
    const CliRun plain = run("");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(StatusesOf(plain.out), (std::map<std::string, std::string>{{"a.wav", "converted"},
                                                                          {"alaw.wav", "passed-over"},
                                                                          {"mp3.wav", "passed-over"},
                                                                          {"pcm.wav", "passed-over"},
                                                                          {"three.wav", "passed-over"}}));

    // With -a: a.wav's output of the run before is replaced, being exactly
    // what a run without -a writes for it.
    const std::map<std::string, std::string> converted{{"a.wav", "converted"},     {"alaw.wav", "converted"},
                                                       {"mp3.wav", "passed-over"}, {"pcm.wav", "converted"},
                                                       {"three.wav", "failed"}};
    const CliRun all = run("-a");
    EXPECT_EQ(all.status, 3) << "the one failure is the recording's own: " << all.out;
    EXPECT_EQ(StatusesOf(all.out), converted) << all.out;
    EXPECT_NE(all.out.find("unsupported channel count 3"), std::string::npos) << all.out;
    const Bytes pcmOutput = ReadFile(out / "sub" / "pcm.wav");
    ASSERT_EQ(pcmOutput.size(), 76u + 2000);
    EXPECT_TRUE(std::equal(pcm.begin() + 44, pcm.end(), pcmOutput.begin() + 76)) << "the same samples";
    const Bytes alawOutput = ReadFile(out / "sub" / "alaw.wav");
    EXPECT_EQ(RateOf(alawOutput), 16000u) << "the rate is kept";
    EXPECT_EQ(testing::Get16(alawOutput, 22), 2u);
    EXPECT_EQ(alawOutput.size(), 76u + 2 * 3200);
    EXPECT_EQ(testing::FilesBelow(out), (std::vector<std::string>{"a.wav", "sub/alaw.wav", "sub/pcm.wav"}));

    // The next night: the outputs are this program's own, replaced again,
    // or up to date with -u.
    const CliRun again = run("-a");
    EXPECT_EQ(StatusesOf(again.out), converted) << again.out;
    const CliRun update = run("-a -u");
    EXPECT_EQ(StatusesOf(update.out), (std::map<std::string, std::string>{{"a.wav", "up-to-date"},
                                                                           {"alaw.wav", "up-to-date"},
                                                                           {"mp3.wav", "passed-over"},
                                                                           {"pcm.wav", "up-to-date"},
                                                                           {"three.wav", "failed"}}))
        << update.out;

    // A recording that changed is converted again; a WAV file that this
    // program did not write stands in the way of a new one and stays.
    struct timespec later = testing::ModificationTime(in / "sub" / "pcm.wav");
    ++later.tv_sec;
    testing::SetModificationTime(in / "sub" / "pcm.wav", later);
    WriteFile(in / "new.wav", WavFile(7, 1, 8000, 8, testing::RandomBytes(500, 5)));
    const Bytes foreign = WavFile(1, 1, 8000, 16, testing::RandomBytes(1000, 6));
    WriteFile(out / "new.wav", foreign);
    const CliRun changed = run("-a -u");
    const auto statuses = StatusesOf(changed.out);
    EXPECT_EQ(statuses.at("pcm.wav"), "converted") << changed.out;
    EXPECT_EQ(statuses.at("new.wav"), "failed") << changed.out;
    EXPECT_NE(changed.out.find("would replace the recording " + (out / "new.wav").string()), std::string::npos)
        << changed.out;
    EXPECT_EQ(ReadFile(out / "new.wav"), foreign);
    EXPECT_TRUE(testing::SameTime(testing::ModificationTime(out / "sub" / "pcm.wav"), later));

    // Without -a the same file is no recording: an output like any other.
    const CliRun without = Cli("-j 1 " + Quote(in / "a.wav") + " " + Quote(out / "new.wav"));
    EXPECT_EQ(without.status, 0) << without.out;
    EXPECT_NE(ReadFile(out / "new.wav"), foreign);
}

// Of a PCM file and a G.729A recording with one output name (flat), the
// last in walk order is kept, whichever it is; without -a the PCM file is
// passed over and never loses to the recording.
TEST_F(CliAllEncodings, RecordingsInOtherEncodingsJoinSameOutputChains) {
    TempFolder dir;
    const auto in = dir / "in";
    WriteFile(in / "x" / "a.wav", WavFile(1, 1, 8000, 16, testing::RandomBytes(400, 7)));
    WriteFile(in / "y" / "a.wav", BuildRecording(kG729, 1, 1, 8));
    WriteFile(in / "x" / "b.wav", BuildRecording(kG729, 1, 1, 9));
    WriteFile(in / "y" / "b.wav", WavFile(6, 1, 11025, 8, testing::RandomBytes(300, 10)));
    const CliRun run = Cli("-a -j 1 -v " + Quote(in) + " " + Quote(dir / "out"));
    EXPECT_EQ(run.status, 1) << run.out;
    for (const auto& [lost, kept] : {std::pair{in / "x" / "a.wav", in / "y" / "a.wav"},
                                     std::pair{in / "x" / "b.wav", in / "y" / "b.wav"}}) {
        EXPECT_NE(run.out.find(lost.string() + ": failed: same output as " + kept.string()), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(kept.string() + ": converted"), std::string::npos) << run.out;
    }
    EXPECT_EQ(RateOf(ReadFile(dir / "out" / "b.wav")), 11025u);
    const CliRun update = Cli("-a -u -j 1 --json " + Quote(in) + " " + Quote(dir / "out"));
    EXPECT_NE(update.out.find("\"failed\":2,"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("\"up_to_date\":2,"), std::string::npos) << update.out;
}

} // namespace
} // namespace corvane::cli
