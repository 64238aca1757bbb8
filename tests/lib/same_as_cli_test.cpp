// Reading a recording through libcorvane2wav gives exactly the samples of
// the WAV file the command line writes for it, for the recordings whose
// reading has rules of its own: a trailing part of a frame, an unpaired
// frame of two channels, a file cut short, a header never completed, chunks
// out of order, an odd chunk without its pad byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "corvane2wav.h"
#include "fixtures.h"

namespace {

using corvane::testing::BuildRiff;
using corvane::testing::Bytes;
using corvane::testing::Chunk;
using corvane::testing::FormatPayload;
using corvane::testing::RandomBytes;

Chunk Format(std::uint16_t tag, std::uint16_t channels) {
    const std::uint16_t frameBytes = tag == 0x0083 ? 10 : 20;
    return {"fmt ", FormatPayload(tag, channels, static_cast<std::uint16_t>(frameBytes * channels), tag == 0x0083 ? 1 : 0)};
}

struct Case {
    const char* label;
    Bytes file;
    int state;
};

// A recording whose data chunk states `stated` bytes and holds `bytes`.
Bytes WithDataSize(std::uint16_t tag, std::uint16_t channels, std::size_t bytes, std::uint32_t stated) {
    Bytes file = BuildRiff({Format(tag, channels), {"data", RandomBytes(bytes, 7)}});
    const std::size_t size = file.size() - bytes % 2 - bytes - 4; // the data chunk's size field
    for (std::size_t i = 0; i < 4; ++i) file[size + i] = static_cast<std::uint8_t>(stated >> (8 * i));
    return file;
}

TEST(SameAsCommandLine, SamplesOfEveryReadingRule) {
    const Bytes listChunk = {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3, 0, 0, 0, 'a', 'b', 'c'};
    const std::vector<Case> cases = {
        {"g729a_partial_frame", BuildRiff({Format(0x0083, 1), {"data", RandomBytes(337, 1)}}), C2W_STATE_WHOLE},
        {"g729a_stereo_unpaired", BuildRiff({Format(0x0083, 2), {"data", RandomBytes(350, 2)}}), C2W_STATE_WHOLE},
        {"g7231_stereo", BuildRiff({Format(0xA100, 2), {"data", RandomBytes(2000, 3)}}), C2W_STATE_WHOLE},
        {"g7231_partial", BuildRiff({Format(0xA100, 1), {"data", RandomBytes(1013, 4)}}), C2W_STATE_WHOLE},
        {"cut_short", WithDataSize(0x0083, 1, 1234, 5000), C2W_STATE_INCOMPLETE},
        {"never_completed_0", WithDataSize(0x0083, 2, 4010, 0), C2W_STATE_NEVER_COMPLETED},
        {"never_completed_ff", WithDataSize(0xA100, 1, 3000, 0xFFFFFFFFu), C2W_STATE_NEVER_COMPLETED},
        {"data_before_format", BuildRiff({{"data", RandomBytes(800, 5)}, Format(0x0083, 1), {"LIST", listChunk}}),
         C2W_STATE_WHOLE},
        {"odd_chunk_unpadded", BuildRiff({Format(0x0083, 1), {"junk", Bytes(3, 1), false}, {"data", RandomBytes(600, 6)}}),
         C2W_STATE_WHOLE},
    };
    corvane::testing::TempFolder folder;
    for (const Case& c : cases) {
        const auto input = folder / (std::string(c.label) + ".wav");
        const auto output = folder / "out" / (std::string(c.label) + ".wav");
        corvane::testing::WriteFile(input, c.file);
        const auto run = corvane::testing::Cli(corvane::testing::Quote(input) + " " + corvane::testing::Quote(output));
        ASSERT_EQ(run.status, 0) << c.label << ": " << run.out;
        const Bytes written = corvane::testing::ReadFile(output);
        ASSERT_GE(written.size(), 44u);
        // The audio: the data chunk after the 44-byte header (the
        // recording's texts may follow it).
        const Bytes expected(written.begin() + 44, written.begin() + 44 + corvane::testing::Get32(written, 40));

        c2w_recording* recording = nullptr;
        char reason[256];
        ASSERT_EQ(c2w_recording_open(input.string().c_str(), &recording, reason, sizeof reason), C2W_OK) << reason;
        c2w_info info{};
        ASSERT_EQ(c2w_recording_info(recording, &info), C2W_OK);
        EXPECT_EQ(info.state, c.state) << c.label;
        std::vector<std::int16_t> samples(info.frames * static_cast<std::uint64_t>(info.channels) + 2);
        std::size_t got = 0;
        ASSERT_EQ(c2w_recording_read(recording, samples.data(), info.frames + 1, &got), C2W_OK);
        EXPECT_EQ(got, info.frames) << c.label;
        samples.resize(got * static_cast<std::size_t>(info.channels));
        Bytes bytes;
        for (const std::int16_t s : samples) {
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
        EXPECT_TRUE(bytes == expected) << c.label << ": " << bytes.size() << " bytes against " << expected.size();
        c2w_recording_close(recording);
    }
}

} // namespace
