// libcorvane2wav through its C interface only (linked as a user links it,
// the shared library): the conformance vectors through the frame decoders
// and through recordings built of their frames give exactly the reference
// samples; what reading a recording gives, by path and from memory; the
// error codes and reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "corvane2wav.h"
#include "fixtures.h"

namespace {

using corvane::testing::BuildRiff;
using corvane::testing::Bytes;
using corvane::testing::Chunk;
using corvane::testing::FormatPayload;
using corvane::testing::TempFolder;
namespace fs = std::filesystem;

fs::path VectorPath(const std::string& codec, const std::string& file) {
    return fs::path(CORVANE_TEST_DATA_DIR) / "vectors" / codec / file;
}

std::vector<std::int16_t> Samples(const Bytes& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    return samples;
}

struct Vector {
    const char* codec;
    const char* name;
};

// Every stream of tests/data/vectors.
const Vector kVectors[] = {
    {"g729a", "algthm"}, {"g729a", "call_a"}, {"g729a", "erasure"}, {"g729a", "fixed"}, {"g729a", "lsp"},
    {"g729a", "lspwarn"}, {"g729a", "overflow"}, {"g729a", "parity"}, {"g729a", "pitch"}, {"g729a", "speech"},
    {"g729a", "tame"}, {"g729a", "test"}, {"g7231", "call_a_vad"}, {"g7231", "random_active53"},
    {"g7231", "speech63_vad"}, {"g7231", "tones_novad"},
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.codec << "/" << v.name; }

class FrameDecoderVectors : public testing::TestWithParam<Vector> {};

// A G.723.1 slot holds a 6.3 kbit/s frame's first 20 bytes; the reference
// decoded it with the last four read as zero: passed as a whole frame, with
// those four bytes zero.
TEST_P(FrameDecoderVectors, GiveTheReferenceSamples) {
    const Vector v = GetParam();
    const bool g729 = std::string(v.codec) == "g729a";
    const Bytes stream = corvane::testing::ReadFile(VectorPath(v.codec, std::string(v.name) + (g729 ? ".g729" : ".g7231")));
    const std::vector<std::int16_t> expected = Samples(corvane::testing::ReadFile(VectorPath(v.codec, std::string(v.name) + ".pcm")));
    const Bytes lost = corvane::testing::ReadFile(VectorPath(v.codec, std::string(v.name) + ".bfi"));
    const std::size_t frameBytes = g729 ? C2W_G729A_FRAME_BYTES : 20;
    const std::size_t frameSamples = g729 ? C2W_G729A_FRAME_SAMPLES : C2W_G7231_FRAME_SAMPLES;
    const std::size_t frames = stream.size() / frameBytes;
    ASSERT_GT(frames, 0u);
    ASSERT_EQ(expected.size(), frames * frameSamples);

    std::vector<std::int16_t> decoded(expected.size());
    if (g729) {
        c2w_g729a* decoder = nullptr;
        ASSERT_EQ(c2w_g729a_create(&decoder), C2W_OK);
        for (std::size_t f = 0; f < frames; ++f) {
            const int status = !lost.empty() && lost.at(f) != 0
                                   ? c2w_g729a_decode_lost(decoder, &decoded[f * frameSamples])
                                   : c2w_g729a_decode(decoder, &stream[f * frameBytes], frameBytes, &decoded[f * frameSamples]);
            ASSERT_EQ(status, C2W_OK);
        }
        c2w_g729a_destroy(decoder);
    } else {
        c2w_g7231* decoder = nullptr;
        ASSERT_EQ(c2w_g7231_create(&decoder), C2W_OK);
        for (std::size_t f = 0; f < frames; ++f) {
            std::uint8_t frame[C2W_G7231_MAX_FRAME_BYTES] = {};
            std::memcpy(frame, &stream[f * frameBytes], frameBytes);
            const std::size_t size = c2w_g7231_frame_bytes(frame[0]);
            ASSERT_EQ(c2w_g7231_decode(decoder, frame, size, &decoded[f * frameSamples]), C2W_OK);
        }
        c2w_g7231_destroy(decoder);
    }
    EXPECT_TRUE(decoded == expected) << v.codec << "/" << v.name;
}

INSTANTIATE_TEST_SUITE_P(Lib, FrameDecoderVectors, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<Vector>& info) {
                             return std::string(info.param.codec) + "_" + info.param.name;
                         });

TEST(FrameDecoders, ResetStartsANewStream) {
    const Bytes stream = corvane::testing::ReadFile(VectorPath("g729a", "speech.g729"));
    c2w_g729a* decoder = nullptr;
    ASSERT_EQ(c2w_g729a_create(&decoder), C2W_OK);
    std::int16_t first[80];
    std::int16_t again[80];
    std::int16_t other[80];
    ASSERT_EQ(c2w_g729a_decode(decoder, &stream[0], 10, first), C2W_OK);
    for (int f = 1; f < 20; ++f) ASSERT_EQ(c2w_g729a_decode(decoder, &stream[10 * f], 10, other), C2W_OK);
    ASSERT_EQ(c2w_g729a_reset(decoder), C2W_OK);
    ASSERT_EQ(c2w_g729a_decode(decoder, &stream[0], 10, again), C2W_OK);
    EXPECT_TRUE(std::equal(first, first + 80, again));
    c2w_g729a_destroy(decoder);

    const Bytes slots = corvane::testing::ReadFile(VectorPath("g7231", "call_a_vad.g7231"));
    c2w_g7231* g7231 = nullptr;
    ASSERT_EQ(c2w_g7231_create(&g7231), C2W_OK);
    std::int16_t pcm[3][240];
    std::uint8_t frame[24] = {};
    std::memcpy(frame, &slots[0], 20);
    ASSERT_EQ(c2w_g7231_decode(g7231, frame, 24, pcm[0]), C2W_OK);
    std::memcpy(frame, &slots[20], 20);
    ASSERT_EQ(c2w_g7231_decode(g7231, frame, 24, pcm[1]), C2W_OK);
    ASSERT_EQ(c2w_g7231_reset(g7231), C2W_OK);
    std::memcpy(frame, &slots[0], 20);
    ASSERT_EQ(c2w_g7231_decode(g7231, frame, 24, pcm[2]), C2W_OK);
    EXPECT_TRUE(std::equal(pcm[0], pcm[0] + 240, pcm[2]));
    c2w_g7231_destroy(g7231);
}

// The frame's type says its length; a shorter one is refused, bytes after
// it are not read, and a 6.3 kbit/s frame's last four bytes count.
TEST(FrameDecoders, G7231FrameLengthsByType) {
    EXPECT_EQ(c2w_g7231_frame_bytes(0x00), 24u);
    EXPECT_EQ(c2w_g7231_frame_bytes(0x01), 20u);
    EXPECT_EQ(c2w_g7231_frame_bytes(0x02), 4u);
    EXPECT_EQ(c2w_g7231_frame_bytes(0x03), 1u);
    EXPECT_EQ(c2w_g7231_frame_bytes(0xFC), 24u);

    const Bytes slots = corvane::testing::ReadFile(VectorPath("g7231", "speech63_vad.g7231"));
    // The first active 6.3 kbit/s frame of the stream.
    std::size_t at = 0;
    while ((slots.at(at) & 3) != 0) at += 20;
    std::uint8_t frame[24] = {};
    std::memcpy(frame, &slots[at], 20);
    const auto decodeFresh = [](const std::uint8_t* bytes, std::size_t size, std::int16_t* pcm) {
        c2w_g7231* decoder = nullptr;
        EXPECT_EQ(c2w_g7231_create(&decoder), C2W_OK);
        const int status = c2w_g7231_decode(decoder, bytes, size, pcm);
        c2w_g7231_destroy(decoder);
        return status;
    };
    std::int16_t zeroTail[240];
    std::int16_t withTail[240];
    std::int16_t longer[240];
    EXPECT_EQ(decodeFresh(frame, 20, zeroTail), C2W_ERR_FRAME_SIZE);
    EXPECT_EQ(decodeFresh(frame, 0, zeroTail), C2W_ERR_FRAME_SIZE);
    ASSERT_EQ(decodeFresh(frame, 24, zeroTail), C2W_OK);
    std::uint8_t tail[32] = {};
    std::memcpy(tail, frame, 20);
    for (int i = 20; i < 24; ++i) tail[i] = static_cast<std::uint8_t>(0x5A + 17 * i);
    ASSERT_EQ(decodeFresh(tail, 24, withTail), C2W_OK);
    EXPECT_FALSE(std::equal(zeroTail, zeroTail + 240, withTail));
    for (int i = 24; i < 32; ++i) tail[i] = 0xFF;
    ASSERT_EQ(decodeFresh(tail, 32, longer), C2W_OK);
    EXPECT_TRUE(std::equal(withTail, withTail + 240, longer));

    // A silence description is 4 bytes, an untransmitted frame 1.
    const std::uint8_t sid[4] = {0x02, 0x11, 0x22, 0x33};
    EXPECT_EQ(decodeFresh(sid, 3, zeroTail), C2W_ERR_FRAME_SIZE);
    EXPECT_EQ(decodeFresh(sid, 4, zeroTail), C2W_OK);
    const std::uint8_t untransmitted = 0x03;
    EXPECT_EQ(decodeFresh(&untransmitted, 1, zeroTail), C2W_OK);
}

TEST(FrameDecoders, RefuseBadArguments) {
    c2w_g729a* g729 = nullptr;
    c2w_g7231* g7231 = nullptr;
    ASSERT_EQ(c2w_g729a_create(&g729), C2W_OK);
    ASSERT_EQ(c2w_g7231_create(&g7231), C2W_OK);
    std::uint8_t frame[24] = {};
    std::int16_t pcm[240];
    EXPECT_EQ(c2w_g729a_decode(g729, frame, 9, pcm), C2W_ERR_FRAME_SIZE);
    EXPECT_EQ(c2w_g729a_decode(g729, frame, 11, pcm), C2W_ERR_FRAME_SIZE);
    EXPECT_EQ(c2w_g729a_decode(nullptr, frame, 10, pcm), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g729a_decode(g729, nullptr, 10, pcm), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g729a_decode(g729, frame, 10, nullptr), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g729a_decode_lost(nullptr, pcm), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g729a_reset(nullptr), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g729a_create(nullptr), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g7231_decode(nullptr, frame, 24, pcm), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g7231_decode(g7231, nullptr, 24, pcm), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g7231_decode_lost(g7231, nullptr), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_g7231_reset(nullptr), C2W_ERR_INVALID_ARGUMENT);
    c2w_g729a_destroy(g729);
    c2w_g7231_destroy(g7231);
    c2w_g729a_destroy(nullptr);
    c2w_g7231_destroy(nullptr);
}

// ---- Recordings ---------------------------------------------------------

// A recording whose channels hold the frames of the vectors `names` (one a
// channel, cut to the shortest), and the samples reading must give: the
// reference output of each, interleaved.
struct VectorRecording {
    Bytes file;
    std::vector<std::int16_t> samples;
    std::size_t frames = 0; // sample frames
};

VectorRecording RecordingOfVectors(bool g729, const std::vector<std::string>& names) {
    const std::string codec = g729 ? "g729a" : "g7231";
    const std::size_t frameBytes = g729 ? 10 : 20;
    const std::size_t frameSamples = g729 ? 80 : 240;
    std::vector<Bytes> streams;
    std::vector<std::vector<std::int16_t>> pcm;
    std::size_t frames = SIZE_MAX;
    for (const std::string& name : names) {
        streams.push_back(corvane::testing::ReadFile(VectorPath(codec, name + (g729 ? ".g729" : ".g7231"))));
        pcm.push_back(Samples(corvane::testing::ReadFile(VectorPath(codec, name + ".pcm"))));
        frames = std::min(frames, streams.back().size() / frameBytes);
    }
    const std::size_t channels = names.size();
    Bytes data;
    VectorRecording recording;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            data.insert(data.end(), streams[c].begin() + static_cast<std::ptrdiff_t>(f * frameBytes),
                        streams[c].begin() + static_cast<std::ptrdiff_t>((f + 1) * frameBytes));
        }
    }
    for (std::size_t s = 0; s < frames * frameSamples; ++s) {
        for (std::size_t c = 0; c < channels; ++c) recording.samples.push_back(pcm[c][s]);
    }
    const auto ch = static_cast<std::uint16_t>(channels);
    recording.file = BuildRiff({{"fmt ", FormatPayload(g729 ? 0x0083 : 0xA100, ch, static_cast<std::uint16_t>(frameBytes * ch), g729 ? 1 : 0)},
                                {"data", data}});
    recording.frames = frames * frameSamples;
    return recording;
}

// Reads the whole recording `frames` at a time.
std::vector<std::int16_t> ReadAll(c2w_recording* recording, std::size_t frames, int* status) {
    c2w_info info{};
    *status = c2w_recording_info(recording, &info);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(frames * static_cast<std::size_t>(info.channels));
    while (*status == C2W_OK) {
        std::size_t got = 0;
        *status = c2w_recording_read(recording, buffer.data(), frames, &got);
        if (got == 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got) * info.channels);
    }
    return all;
}

struct RecordingCase {
    const char* label;
    bool g729;
    std::vector<std::string> vectors;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.label; }

class RecordingVectors : public testing::TestWithParam<RecordingCase> {};

// Each channel decoded by a fresh decoder of its own: the reference output
// of its frames, whatever the size of the reads, by path and from memory.
TEST_P(RecordingVectors, GiveTheReferenceSamples) {
    const RecordingCase& c = GetParam();
    const VectorRecording recording = RecordingOfVectors(c.g729, c.vectors);
    TempFolder folder;
    const fs::path path = folder / "call.wav";
    corvane::testing::WriteFile(path, recording.file);

    for (const std::size_t readFrames : {std::size_t{1}, std::size_t{77}, std::size_t{4096}, recording.frames + 5}) {
        for (const bool memory : {false, true}) {
            c2w_recording* handle = nullptr;
            char reason[256] = "x";
            const int opened = memory ? c2w_recording_open_memory(recording.file.data(), recording.file.size(), &handle, reason, sizeof reason)
                                      : c2w_recording_open(path.string().c_str(), &handle, reason, sizeof reason);
            ASSERT_EQ(opened, C2W_OK) << reason;
            EXPECT_STREQ(reason, "");
            c2w_info info{};
            ASSERT_EQ(c2w_recording_info(handle, &info), C2W_OK);
            EXPECT_EQ(info.codec, c.g729 ? C2W_CODEC_G729A : C2W_CODEC_G7231);
            EXPECT_EQ(info.channels, static_cast<int>(c.vectors.size()));
            EXPECT_EQ(info.rate, 8000);
            EXPECT_EQ(info.state, C2W_STATE_WHOLE);
            EXPECT_EQ(info.frames, recording.frames);
            int status = 0;
            const std::vector<std::int16_t> samples = ReadAll(handle, readFrames, &status);
            EXPECT_EQ(status, C2W_OK);
            EXPECT_TRUE(samples == recording.samples) << c.label << " read " << readFrames << (memory ? " from memory" : " by path");
            std::size_t got = 1;
            std::int16_t more[2];
            EXPECT_EQ(c2w_recording_read(handle, more, 1, &got), C2W_OK);
            EXPECT_EQ(got, 0u);
            c2w_recording_close(handle);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lib, RecordingVectors,
                         testing::Values(RecordingCase{"g729a_mono", true, {"speech"}},
                                         RecordingCase{"g729a_stereo", true, {"pitch", "call_a"}},
                                         RecordingCase{"g7231_mono", false, {"call_a_vad"}},
                                         RecordingCase{"g7231_stereo", false, {"tones_novad", "speech63_vad"}}),
                         [](const testing::TestParamInfo<RecordingCase>& info) { return std::string(info.param.label); });

struct Refusal {
    const char* label;
    Bytes file;
    int code;
    const char* reason; // a part of the reason
};

TEST(Recordings, RefusedWithCodeAndReason) {
    const std::vector<Refusal> refusals = {
        {"pcm_wav", BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Bytes(100, 0)}}), C2W_ERR_NOT_A_RECORDING,
         "0x0001"},
        {"three_channels", BuildRiff({{"fmt ", FormatPayload(0x0083, 3, 30, 1)}, {"data", Bytes(300, 0)}}),
         C2W_ERR_UNSUPPORTED_CHANNELS, "unsupported channel count 3"},
        {"not_riff", Bytes(64, 'x'), C2W_ERR_NOT_A_RECORDING, ""},
        {"empty", Bytes{}, C2W_ERR_NOT_A_RECORDING, ""},
    };
    TempFolder folder;
    for (const Refusal& r : refusals) {
        const fs::path path = folder / (std::string(r.label) + ".wav");
        corvane::testing::WriteFile(path, r.file);
        for (const bool memory : {false, true}) {
            c2w_recording* handle = reinterpret_cast<c2w_recording*>(&folder);
            char reason[256] = {};
            const int code = memory ? c2w_recording_open_memory(r.file.empty() ? nullptr : r.file.data(), r.file.size(), &handle, reason, sizeof reason)
                                    : c2w_recording_open(path.string().c_str(), &handle, reason, sizeof reason);
            EXPECT_EQ(code, r.code) << r.label;
            EXPECT_EQ(handle, nullptr);
            EXPECT_NE(std::string(reason), "") << r.label;
            EXPECT_NE(std::string(reason).find(r.reason), std::string::npos) << r.label << ": " << reason;
        }
    }

    // A missing file: the system's text after the library's words; a
    // reason buffer too small is cut.
    c2w_recording* handle = nullptr;
    char reason[256] = {};
    EXPECT_EQ(c2w_recording_open((folder / "missing.wav").string().c_str(), &handle, reason, sizeof reason), C2W_ERR_OPEN);
    const std::string opening = "cannot open the recording: ";
    EXPECT_EQ(std::string(reason).substr(0, opening.size()), opening) << reason;
    EXPECT_GT(std::string(reason).size(), opening.size() + 5) << reason;
#ifndef _WIN32
    EXPECT_NE(std::string(reason).find("No such file or directory"), std::string::npos) << reason;
#endif
    char small[8] = "xxxxxxx";
    EXPECT_EQ(c2w_recording_open((folder / "missing.wav").string().c_str(), &handle, small, sizeof small), C2W_ERR_OPEN);
    EXPECT_EQ(std::string(small), std::string(reason).substr(0, 7));
    EXPECT_EQ(c2w_recording_open((folder / "missing.wav").string().c_str(), &handle, nullptr, 0), C2W_ERR_OPEN);

    EXPECT_EQ(c2w_recording_open(nullptr, &handle, nullptr, 0), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_recording_open("x.wav", nullptr, nullptr, 0), C2W_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c2w_recording_open_memory(nullptr, 10, &handle, nullptr, 0), C2W_ERR_INVALID_ARGUMENT);
    c2w_info info{};
    EXPECT_EQ(c2w_recording_info(nullptr, &info), C2W_ERR_INVALID_ARGUMENT);
    std::size_t got = 0;
    EXPECT_EQ(c2w_recording_read(nullptr, nullptr, 0, &got), C2W_ERR_INVALID_ARGUMENT);
    c2w_recording_close(nullptr);
}

TEST(Recordings, NamesAndTexts) {
    for (const int code : {C2W_OK, C2W_ERR_INVALID_ARGUMENT, C2W_ERR_OPEN, C2W_ERR_READ, C2W_ERR_NOT_A_RECORDING,
                           C2W_ERR_UNSUPPORTED_CHANNELS, C2W_ERR_FRAME_SIZE, C2W_ERR_NO_MEMORY, C2W_ERR_INTERNAL}) {
        EXPECT_STRNE(c2w_strerror(code), "unknown error") << code;
    }
    EXPECT_STREQ(c2w_strerror(-1000), "unknown error");
    EXPECT_STREQ(c2w_codec_name(C2W_CODEC_G729A), "g729a");
    EXPECT_STREQ(c2w_codec_name(C2W_CODEC_G7231), "g7231");
    EXPECT_STREQ(c2w_codec_name(0), "");
    EXPECT_STREQ(c2w_state_name(C2W_STATE_WHOLE), "whole");
    EXPECT_STREQ(c2w_state_name(C2W_STATE_INCOMPLETE), "incomplete");
    EXPECT_STREQ(c2w_state_name(C2W_STATE_NEVER_COMPLETED), "never-completed");
    EXPECT_STREQ(c2w_version(), CORVANE_VERSION);
}

// A file that shrinks while it is read: the frames up to there, then
// C2W_ERR_READ with the reason, and again on every later read.
TEST(Recordings, ShrinkingFileFailsTheRead) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps writers out of a recording while it is read";
#endif
    const Bytes file = corvane::testing::BuildRecording(0x0083, 1, 2000);
    TempFolder folder;
    const fs::path path = folder / "call.wav";
    corvane::testing::WriteFile(path, file);
    c2w_recording* handle = nullptr;
    ASSERT_EQ(c2w_recording_open(path.string().c_str(), &handle, nullptr, 0), C2W_OK);
    std::vector<std::int16_t> buffer(800);
    std::size_t got = 0;
    ASSERT_EQ(c2w_recording_read(handle, buffer.data(), 800, &got), C2W_OK);
    EXPECT_EQ(got, 800u);
    fs::resize_file(path, 1000);
    int status = C2W_OK;
    for (int i = 0; i < 100 && status == C2W_OK; ++i) status = c2w_recording_read(handle, buffer.data(), 800, &got);
    EXPECT_EQ(status, C2W_ERR_READ);
    EXPECT_NE(std::string(c2w_recording_message(handle)).find("shrank"), std::string::npos) << c2w_recording_message(handle);
    EXPECT_EQ(c2w_recording_read(handle, buffer.data(), 800, &got), C2W_ERR_READ);
    c2w_recording_close(handle);
}

} // namespace
