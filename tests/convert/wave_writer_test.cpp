#include "convert/wave_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "fixtures.h"

namespace corvane::convert {
namespace {

using testing::Bytes;
using testing::Get16;
using testing::Get32;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// The size matters to the full-disk case: one block must be small enough to stay in the writer's
// buffer until a flush.
const Bytes kAudio(1000, 0x5A);

// Checks the fixed 44-byte layout: a 16-byte format chunk at offset 12, then the data chunk at 36.
// The size at offset 4 leaves out the first 8 bytes of the file, so it is 36 plus the audio: 1024
// bytes of audio give 1060.
void ExpectHeader(const Bytes& file, std::uint32_t dataSize, std::uint16_t tag) {
    // Guards the reads below, but a failed ASSERT leaves only this helper and the calling test
    // goes on; callers check the exact size themselves first.
    ASSERT_GE(file.size(), kWaveHeaderBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(file, 4), 36 + dataSize);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(file, 16), 16u);
    EXPECT_EQ(Get16(file, 20), tag);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(Get32(file, 40), dataSize);
}

TEST(WaveFileWriter, FinishedFileHasFinalHeaderAndEveryByte) {
    TempFolder dir;
    const auto path = dir / "out" / "a.wav";
    WaveFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "out", path));
    writer.SetFormat({1, 2, 8000, 32000, 4, 16});
    ASSERT_TRUE(writer.Write(kAudio, false));
    ASSERT_TRUE(writer.Write({}, false));
    ASSERT_TRUE(writer.Write(std::span(kAudio).first(24), false));
    ASSERT_TRUE(writer.Write({}, true));
    EXPECT_FALSE(writer.Write(kAudio, false)) << "a finished writer takes nothing more";
    EXPECT_FALSE(writer.Write({}, true));

    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 44u + 1024u);
    ExpectHeader(file, 1024, 1);
    EXPECT_EQ(Get16(file, 22), 2);
    EXPECT_EQ(Get32(file, 24), 8000u);
    EXPECT_EQ(Get32(file, 28), 32000u);
    EXPECT_EQ(Get16(file, 32), 4);
    EXPECT_EQ(Get16(file, 34), 16);
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{"out/a.wav"}) << "no temporary file left";
}

TEST(WaveFileWriter, NoAudioGivesA44ByteFile) {
    TempFolder dir;
    WaveFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.path(), dir / "empty.wav"));
    ASSERT_TRUE(writer.Write({}, true));
    const Bytes file = ReadFile(dir / "empty.wav");
    ASSERT_EQ(file.size(), 44u);
    ExpectHeader(file, 0, 0);
}

TEST(WaveFileWriter, UnfinishedFileIsHiddenUntilTheFinishAndCarriesThePlaceholder) {
    TempFolder dir;
    const auto path = dir / "a.wav";
    WriteFile(path, Bytes{'o', 'l', 'd'});
    WaveFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.path(), path));
    writer.SetFormat({7, 1, 8000, 8000, 1, 8});
    ASSERT_TRUE(writer.Write(kAudio, false));

    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'})) << "the old file stands until the finish";
    const Bytes partial = ReadFile(writer.TemporaryPath());
    ASSERT_EQ(partial.size(), 44u + kAudio.size());
    ExpectHeader(partial, 0, 0);
    EXPECT_EQ(writer.TemporaryPath().parent_path(), dir.path());
    EXPECT_EQ(writer.TemporaryPath().filename().string().front(), '.');

    ASSERT_TRUE(writer.Write({}, true));
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 44u + kAudio.size()) << "replaced, never appended to";
    ExpectHeader(file, static_cast<std::uint32_t>(kAudio.size()), 7);
}

TEST(WaveFileWriter, DiscardedWriterLeavesNothingAndKeepsTheOldFile) {
    TempFolder dir;
    const auto path = dir / "a.wav";
    WriteFile(path, Bytes{'o', 'l', 'd'});
    {
        WaveFileWriter writer;
        ASSERT_TRUE(writer.Open(dir.path(), path));
        ASSERT_TRUE(writer.Write(kAudio, false));
    }
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{"a.wav"});
}

TEST(WaveFileWriter, OpenFailsWhereNoFileCanBeMade) {
    TempFolder dir;
    WriteFile(dir / "blocker", Bytes{1});
    WaveFileWriter writer;
    EXPECT_FALSE(writer.Open(dir / "blocker", dir / "blocker" / "a.wav")) << "folder path is a file";
    EXPECT_FALSE(writer.Write(kAudio, false));
    EXPECT_FALSE(writer.Write({}, true));
}

TEST(WaveFileWriter, FinishOverAFolderFailsAndCleansUp) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "a.wav" / "inside");
    WaveFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.path(), dir / "a.wav"));
    ASSERT_TRUE(writer.Write(kAudio, false));
    EXPECT_FALSE(writer.Write({}, true));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a.wav" / "inside"));
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{});
}

// A full disk, as the file-size limit makes it: writes past the limit fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST(WaveFileWriter, FailedWriteIsReportedAndLeavesNoFile) {
    TempFolder dir;
    const auto path = dir / "a.wav";
    WriteFile(path, Bytes{'o', 'l', 'd'});
    WaveFileWriter writer;
    {
        FileSizeLimit limit(44 + 1500);
        ASSERT_TRUE(writer.Open(dir.path(), path));
        EXPECT_TRUE(writer.Write(kAudio, false));
        EXPECT_FALSE(writer.Write(kAudio, false)) << "the disk is full";
        EXPECT_FALSE(writer.Write(kAudio, false));
        EXPECT_FALSE(writer.Write({}, true));
    }
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{"a.wav"});
}

TEST(CreateFolderPath, CreatesEveryMissingFolder) {
    TempFolder dir;
    const auto deep = dir / "a" / "b" / "c";
    // With a trailing separator the last call, on the whole path, finds the
    // folder already made by the one before it.
    EXPECT_FALSE(CreateFolderPath(deep.string() + "/"));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_FALSE(CreateFolderPath(deep)) << "nothing new to make";
    EXPECT_TRUE(CreateFolderPath(dir / "x" / "y"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x" / "y"));
}

} // namespace
} // namespace corvane::convert
