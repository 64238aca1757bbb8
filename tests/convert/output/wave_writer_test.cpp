#include "convert/output/wave_writer.h"

#include "convert/output/output_folder.h"
#include "convert/recording_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cerrno>

#include "fixtures.h"
#include "process_limits.h"
#include "platform/file.h"

namespace corvane::convert {
namespace {

using namespace testing::fixtures;

const Bytes kAudio(1000, 0x5A);

void ExpectHeader(const Bytes& file, std::uint32_t dataSize, std::uint16_t tag) {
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
    ASSERT_TRUE(writer.Open(dir / "out", path, GuardRecordings()));
    writer.SetFormat({1, 2, 8000, 32000, 4, 16});
    ASSERT_TRUE(writer.Write(kAudio));
    ASSERT_TRUE(writer.Write({}));
    ASSERT_TRUE(writer.Write(std::span(kAudio).first(24)));
    ASSERT_TRUE(writer.Finish());
    EXPECT_FALSE(writer.Write(kAudio)) << "a finished writer takes nothing more";
    EXPECT_FALSE(writer.Finish());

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
    ASSERT_TRUE(writer.Open(dir.path(), dir / "empty.wav", GuardRecordings()));
    ASSERT_TRUE(writer.Finish());
    const Bytes file = ReadFile(dir / "empty.wav");
    ASSERT_EQ(file.size(), 44u);
    ExpectHeader(file, 0, 0);
}

TEST(WaveFileWriter, UnfinishedFileIsHiddenUntilTheFinishAndCarriesThePlaceholder) {
    TempFolder dir;
    const auto path = dir / "a.wav";
    WriteFile(path, Bytes{'o', 'l', 'd'});
    WaveFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.path(), path, GuardRecordings()));
    writer.SetFormat({7, 1, 8000, 8000, 1, 8});
    ASSERT_TRUE(writer.Write(kAudio));

    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'})) << "the old file stands until the finish";
#ifndef _WIN32 // on Windows the held file opens only for readers that share its removal (std::ifstream does not)
    ASSERT_TRUE(writer.Flush());
    const Bytes partial = ReadFile(writer.TemporaryPath());
    ASSERT_EQ(partial.size(), 44u + kAudio.size());
    ExpectHeader(partial, 0, 0);
#endif
    EXPECT_EQ(writer.TemporaryPath().parent_path(), dir.path());
    EXPECT_EQ(writer.TemporaryPath().filename().string().front(), '.');

    ASSERT_TRUE(writer.Finish());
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
        ASSERT_TRUE(writer.Open(dir.path(), path, GuardRecordings()));
        ASSERT_TRUE(writer.Write(kAudio));
    }
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{"a.wav"});
}

TEST(WaveFileWriter, OpenFailsWhereNoFileCanBeMade) {
    TempFolder dir;
    WriteFile(dir / "blocker", Bytes{1});
    WaveFileWriter writer;
    const Status opened = writer.Open(dir / "blocker", dir / "blocker" / "a.wav", GuardRecordings());
    ASSERT_FALSE(opened) << "folder path is a file";
#ifdef _WIN32
    constexpr int kExpected = ENOENT; // Windows finds no path through a file
#else
    constexpr int kExpected = ENOTDIR;
#endif
    EXPECT_EQ(opened.Error().code, kExpected);
    EXPECT_EQ(opened.Error().message, "cannot create the output: " + platform::ErrorText(kExpected));
    EXPECT_FALSE(writer.Write(kAudio));
    EXPECT_FALSE(writer.Finish());
}

TEST(WaveFileWriter, FinishOverAFolderFailsAndCleansUp) {
    TempFolder dir;
    WaveFileWriter writer;
    // A folder that is there from the start is refused at once; one that
    // comes while the output is written, when it is put in place.
    std::filesystem::create_directories(dir / "b.wav" / "inside");
    EXPECT_FALSE(writer.Open(dir.path(), dir / "b.wav", GuardRecordings()));
    ASSERT_TRUE(writer.Open(dir.path(), dir / "a.wav", GuardRecordings()));
    std::filesystem::create_directories(dir / "a.wav" / "inside");
    ASSERT_TRUE(writer.Write(kAudio));
    EXPECT_FALSE(writer.Finish());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a.wav" / "inside"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "b.wav" / "inside"));
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{});
}

// Linux only: the full disk comes from setrlimit's file-size limit.
#ifndef _WIN32
using testing::FileSizeLimit;

TEST(WaveFileWriter, FailedWriteIsReportedAndLeavesNoFile) {
    TempFolder dir;
    const auto path = dir / "a.wav";
    WriteFile(path, Bytes{'o', 'l', 'd'});
    WaveFileWriter writer;
    {
        FileSizeLimit limit(44 + 1500);
        ASSERT_TRUE(writer.Open(dir.path(), path, GuardRecordings()));
        EXPECT_TRUE(writer.Write(kAudio) && writer.Flush());
        ASSERT_TRUE(writer.Write(kAudio)) << "held back in the buffer";
        const Status full = writer.Flush();
        ASSERT_FALSE(full) << "the disk is full";
        EXPECT_EQ(full.Error().code, EFBIG);
        EXPECT_EQ(full.Error().message, "cannot write the output: File too large");
        EXPECT_FALSE(writer.Write(kAudio));
        const Status finish = writer.Finish();
        ASSERT_FALSE(finish);
        EXPECT_EQ(finish.Error().message, "cannot write the output: File too large") << "the first cause is kept";
    }
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{"a.wav"});
}
#endif

// The check before the output is put in place: a recording that came to
// stand at the output path while the file was written is kept.
TEST(WaveFileWriter, RecordingThatAppearedMeanwhileIsNotReplaced) {
    TempFolder dir;
    const auto path = dir / "a.wav";
    WaveFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.path(), path, GuardRecordings()));
    ASSERT_TRUE(writer.Write(kAudio));
    const Bytes recording = testing::BuildRecording(testing::kG729, 1, 2);
    WriteFile(path, recording);
    const Status finish = writer.Finish();
    ASSERT_FALSE(finish);
    EXPECT_EQ(finish.Error().message, "would replace the recording " + path.string());
    EXPECT_EQ(ReadFile(path), recording);
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{"a.wav"}) << "no temporary file left";
}

TEST(WaveFileWriter, TemporaryFileNamesAreRecognisedExactly) {
    struct Case {
        const char* name;
        bool temporary;
    };
    constexpr Case cases[] = {
        {".x.wav.0123abcd.part", true},
        {".call 0001.WAV.ffffffff.part", true},
        {"..0123abcd.part", false},          // no name before the salt
        {"x.wav.0123abcd.part", false},      // not hidden
        {".x.wav.0123ABCD.part", false},     // the salt is written in lower case
        {".x.wav.123abcd.part", false},      // seven digits
        {".x.wav.0123abcg.part", false},
        {".x.wav0123abcd.part", false},
        {".x.wav.0123abcd.part.wav", false},
        {".x.wav.0123abcd.parts", false},
        {".x.wav.0123abcd.Part", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTemporaryFileName(c.name), c.temporary) << c.name;

    TempFolder dir;
    for (const char* name : {"a.wav", "call-0001.wav", "通话录音.wav"}) {
        WaveFileWriter writer;
        ASSERT_TRUE(writer.Open(dir.path(), dir / name, GuardRecordings()));
        EXPECT_TRUE(IsTemporaryFileName(writer.TemporaryPath().filename().string())) << writer.TemporaryPath();
    }
}

// Removing what killed runs left: only unlocked files named as a writer
// names them, never a running writer's file (of this process or another),
// never a recording, never anything else.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyWhatNoWriterHolds) {
    TempFolder dir;
    const Bytes placeholder(44, 0);
    const Bytes recording = testing::BuildRecording(testing::kG729, 1, 2);
    WriteFile(dir / ".left.wav.0123abcd.part", placeholder);                 // stale: removed
    WriteFile(dir / ".call.wav.89abcdef.part", recording);                   // a recording: kept
    WriteFile(dir / "left.wav.0123abcd.part", placeholder);                  // not hidden: kept
    WriteFile(dir / ".left.wav.0123abcd.part.bak", placeholder);             // other name: kept
    WriteFile(dir / ".left.wav.0123ABCD.part", placeholder);                 // other name: kept
    WriteFile(dir / "sub" / ".deep.wav.0123abcd.part", placeholder);        // below: kept
    std::filesystem::create_directory(dir / ".folder.wav.0123abcd.part");   // a folder: kept
#ifndef _WIN32 // std::filesystem makes no symbolic links on Windows
    WriteFile(dir / "target", placeholder);
    std::filesystem::create_symlink(dir / "target", dir / ".link.wav.0123abcd.part"); // a link: kept
#endif

    WaveFileWriter live;
    ASSERT_TRUE(live.Open(dir.path(), dir / "live.wav", GuardRecordings()));
    ASSERT_TRUE(live.Write(kAudio));
    const auto before = testing::FilesBelow(dir.path());

    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 1u);
    auto expected = before;
    std::erase(expected, ".left.wav.0123abcd.part");
    EXPECT_EQ(testing::FilesBelow(dir.path()), expected);
    EXPECT_EQ(ReadFile(dir / ".call.wav.89abcdef.part"), recording);
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".link.wav.0123abcd.part"));
#endif

    const Status finish = live.Finish();
    ASSERT_TRUE(finish) << finish.Error().message;
    EXPECT_EQ(ReadFile(dir / "live.wav").size(), 44u + kAudio.size());
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir / "missing"), 0u);
}

// What the sweep tells of the folder: whether it held nothing but
// temporary files (a killed run's, removed, or a live writer's, kept), or
// was not there at all.
TEST(RemoveStaleTemporaryFiles, TellsWhetherTheFolderHeldNothingElse) {
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path& folder)> fill;
        bool heldNothing;
    };
    const auto nothing = [](const std::filesystem::path&) {};
    const Case cases[] = {
        {"a folder that is not there", nothing, true},
        {"an empty folder", [](const auto& f) { std::filesystem::create_directories(f); }, true},
        {"a killed run's temporary file", [](const auto& f) { WriteFile(f / ".a.wav.0123abcd.part", Bytes(44, 0)); },
         true},
        {"an output", [](const auto& f) { WriteFile(f / "a.wav", Bytes(44, 0)); }, false},
        {"a hidden file of another name", [](const auto& f) { WriteFile(f / ".a.wav.part", Bytes(44, 0)); }, false},
        {"a recording under a temporary file's name",
         [](const auto& f) { WriteFile(f / ".call.wav.89abcdef.part", testing::BuildRecording(testing::kG729, 1, 2)); },
         false},
        {"an empty sub-folder", [](const auto& f) { std::filesystem::create_directories(f / "sub"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto folder = dir / "out";
        c.fill(folder);
        bool heldNothing = !c.heldNothing;
        RemoveStaleTemporaryFiles(folder, &heldNothing);
        EXPECT_EQ(heldNothing, c.heldNothing);
    }
    // A live writer's file is a temporary file too.
    TempFolder dir;
    WaveFileWriter live;
    ASSERT_TRUE(live.Open(dir.path(), dir / "live.wav", GuardRecordings()));
    bool heldNothing = false;
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path(), &heldNothing), 0u);
    EXPECT_TRUE(heldNothing);
}

// Linux only: the other process is made with fork.
#ifndef _WIN32
// A writer in another process: its file is kept while the process runs and
// removed once it has been killed.
TEST(RemoveStaleTemporaryFiles, KeepsAnotherProcesssFileUntilItIsKilled) {
    TempFolder dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        WaveFileWriter writer;
        const bool open = writer.Open(dir.path(), dir / "a.wav", GuardRecordings()) && writer.Write(kAudio);
        const char done = open ? 'y' : 'n';
        if (::write(ready[1], &done, 1) != 1) ::_exit(1);
        ::pause(); // until killed
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    const auto files = testing::FilesBelow(dir.path());

    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 0u) << "the writer is still running";
    EXPECT_EQ(testing::FilesBelow(dir.path()), files);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(done, 'y');
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsTemporaryFileName(files[0])) << files[0];
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 1u);
    EXPECT_EQ(testing::FilesBelow(dir.path()), std::vector<std::string>{});
}
#endif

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
    // A file in the way, or a relative path whose first folders are missing.
    testing::WriteFile(dir / "file", {});
    EXPECT_FALSE(CreateFolderPath(dir / "file" / "z" / "w"));
    EXPECT_FALSE(std::filesystem::exists(dir / "file" / "z"));
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_TRUE(CreateFolderPath(std::filesystem::path("r") / "s"));
    std::filesystem::current_path(here);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "r" / "s"));
}

} // namespace
} // namespace corvane::convert
