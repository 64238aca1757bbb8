// What Windows adds: share modes, the hidden attribute, long paths and the
// system's error texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>

#include "fixtures.h"
#include "noting_code.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::platform {
namespace {

using namespace testing::fixtures;

// A recording being read can be read by others too, but no one can remove
// it, rename it or put another file in its place.
TEST(InputFile, NoOneRemovesOrReplacesAFileWhileItIsRead) {
    TempFolder dir;
    testing::WriteFile(dir / "a.wav", Bytes{1, 2, 3});
    testing::WriteFile(dir / "b.wav", Bytes{4});
    auto source = Held(InputFile::Open(dir / "a.wav"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(InputFile::Open(dir / "a.wav")) << "readers read along";
    int error = 0;
    EXPECT_FALSE(NotingCode(error, RemoveFile(dir / "a.wav")));
    EXPECT_FALSE(NotingCode(error, RenameOver(dir / "b.wav", dir / "a.wav")));
    EXPECT_FALSE(NotingCode(error, RenameOver(dir / "a.wav", dir / "c.wav")));
    EXPECT_FALSE(NotingCode(error, OutputFile::Create(dir / "a.wav"))) << "nor written";
    EXPECT_EQ(error, EWOULDBLOCK) << ErrorText(error);
    source.reset();
    EXPECT_EQ(testing::ReadFile(dir / "a.wav"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(NotingCode(error, RenameOver(dir / "b.wav", dir / "a.wav"))) << ErrorText(error);
}

// The writer's file is hidden by its attribute (a leading dot hides nothing
// here), can be read but not removed by others while it is written, and is
// shown once it has its final name.
TEST(OutputFile, HeldFileIsHiddenAndCannotBeRemovedByOthers) {
    TempFolder dir;
    int error = 0;
    auto writer = NotingCode(error, OutputFile::CreateNewLocked(dir / "x.wav.part"));
    ASSERT_TRUE(writer) << ErrorText(error);
    writer->Write(Bytes{1});
    const std::wstring temporary = (dir / "x.wav.part").native();
    EXPECT_NE(::GetFileAttributesW(temporary.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(NotingCode(error, RemoveFile(dir / "x.wav.part")));
    EXPECT_FALSE(NotingCode(error, RenameOver(dir / "x.wav.part", dir / "y.wav")));
    // A reader has to share writing and removal with the writer, whose own
    // handle may write and rename.
    const HANDLE reader =
        ::CreateFileW(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "others may read along while it is written";
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
    EXPECT_FALSE(InputFile::Open(dir / "x.wav.part")) << "but not keep it from being written";
    ASSERT_TRUE(NotingCode(error, writer->MoveOver(dir / "x.wav"))) << ErrorText(error);
    const DWORD shown = ::GetFileAttributesW((dir / "x.wav").native().c_str());
    ASSERT_NE(shown, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(shown & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(NotingCode(error, RemoveFile(dir / "x.wav"))) << "still held under its new name";
    writer->Close();
    EXPECT_TRUE(NotingCode(error, RemoveFile(dir / "x.wav"))) << ErrorText(error);
}

// A reader holds the final name: the writer cannot put its file there, and
// keeps its own name.
TEST(OutputFile, DoesNotMoveOverAFileBeingRead) {
    TempFolder dir;
    testing::WriteFile(dir / "x.wav", Bytes{9});
    auto reader = InputFile::Open(dir / "x.wav");
    ASSERT_TRUE(reader);
    int error = 0;
    auto writer = NotingCode(error, OutputFile::CreateNewLocked(dir / "x.wav.part"));
    ASSERT_TRUE(writer) << ErrorText(error);
    EXPECT_FALSE(NotingCode(error, writer->MoveOver(dir / "x.wav")));
    EXPECT_NE(error, 0);
    writer->RemoveAndClose();
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav.part"));
    EXPECT_EQ(testing::ReadFile(dir / "x.wav"), (Bytes{9}));
}

// Paths longer than the old 260-character limit work throughout.
TEST(Paths, LongerThanTheOldLimit) {
    TempFolder dir;
    std::filesystem::path folder = dir.path();
    for (int i = 0; i < 8; ++i) {
        folder /= std::string(40, static_cast<char>('a' + i));
        ASSERT_TRUE(CreateFolder(folder)) << i;
    }
    const std::filesystem::path file = folder / Utf8ToPath("长路径.wav");
    ASSERT_GT(file.native().size(), 300u);
    int error = 0;
    auto out = NotingCode(error, OutputFile::CreateNew(file));
    ASSERT_TRUE(out) << ErrorText(error);
    out->Write(Bytes{1, 2});
    out->Close();
    auto in = Held(NotingCode(error, InputFile::Open(file)));
    ASSERT_TRUE(in) << ErrorText(error);
    EXPECT_EQ(in->Size(), 2u);
    EXPECT_TRUE(IdentityOf(file));
    auto search = NotingCode(error, FolderSearch::Open(folder));
    ASSERT_TRUE(search) << ErrorText(error);
    bool found = false;
    while (auto e = search->Next()) found = found || e->name == "长路径.wav";
    EXPECT_TRUE(found);
    in.reset();
    EXPECT_TRUE(NotingCode(error, RenameOver(file, folder / "b.wav"))) << ErrorText(error);
    EXPECT_TRUE(NotingCode(error, RemoveFile(folder / "b.wav"))) << ErrorText(error);
}

TEST(ErrorText, GivesTheSystemsTextForMappedAndUnmappedErrors) {
    TempFolder dir;
    int error = 0;
    EXPECT_FALSE(NotingCode(error, InputFile::Open(dir / "bad<name>.wav")));
    EXPECT_LT(error, 0) << "no errno value for an invalid name: " << ErrorText(error);
    for (const int code : {ENOENT, EEXIST, EACCES, ENOSPC, EWOULDBLOCK, EINVAL, error}) {
        const std::string text = ErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_EQ(text.find("error " + std::to_string(code)), std::string::npos) << "a real text: " << text;
    }
    EXPECT_NE(ErrorText(ENOENT), ErrorText(EEXIST));
}

} // namespace
} // namespace corvane::platform
