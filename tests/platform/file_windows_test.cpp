// What Windows adds: share modes, the hidden attribute, long paths and the
// system's error texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>

#include "fixtures.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::platform {
namespace {

using testing::Bytes;
using testing::TempFolder;

// A recording being read can be read by others too, but no one can remove
// it, rename it or put another file in its place.
TEST(InputFile, NoOneRemovesOrReplacesAFileWhileItIsRead) {
    TempFolder dir;
    testing::WriteFile(dir / "a.wav", Bytes{1, 2, 3});
    testing::WriteFile(dir / "b.wav", Bytes{4});
    auto source = InputFile::Open(dir / "a.wav");
    ASSERT_TRUE(source);
    EXPECT_TRUE(InputFile::Open(dir / "a.wav")) << "readers read along";
    int error = 0;
    EXPECT_FALSE(RemoveFile(dir / "a.wav", &error));
    EXPECT_FALSE(RenameOver(dir / "b.wav", dir / "a.wav", &error));
    EXPECT_FALSE(RenameOver(dir / "a.wav", dir / "c.wav", &error));
    EXPECT_FALSE(OutputFile::Create(dir / "a.wav", &error)) << "nor written";
    EXPECT_EQ(error, EWOULDBLOCK) << ErrorText(error);
    source.reset();
    EXPECT_EQ(testing::ReadFile(dir / "a.wav"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(RenameOver(dir / "b.wav", dir / "a.wav", &error)) << ErrorText(error);
}

// The writer's file is hidden by its attribute (a leading dot hides nothing
// here), can be read but not removed by others while it is written, and is
// shown once it has its final name.
TEST(OutputFile, HeldFileIsHiddenAndCannotBeRemovedByOthers) {
    TempFolder dir;
    int error = 0;
    auto writer = OutputFile::CreateNewLocked(dir / "x.wav.part", &error);
    ASSERT_TRUE(writer) << ErrorText(error);
    writer->Write(Bytes{1});
    const std::wstring temporary = (dir / "x.wav.part").native();
    EXPECT_NE(::GetFileAttributesW(temporary.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(RemoveFile(dir / "x.wav.part", &error));
    EXPECT_FALSE(RenameOver(dir / "x.wav.part", dir / "y.wav", &error));
    // A reader has to share writing and removal with the writer, whose own
    // handle may write and rename.
    const HANDLE reader =
        ::CreateFileW(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "others may read along while it is written";
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
    EXPECT_FALSE(InputFile::Open(dir / "x.wav.part")) << "but not keep it from being written";
    ASSERT_TRUE(writer->MoveOver(dir / "x.wav", &error)) << ErrorText(error);
    const DWORD shown = ::GetFileAttributesW((dir / "x.wav").native().c_str());
    ASSERT_NE(shown, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(shown & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(RemoveFile(dir / "x.wav", &error)) << "still held under its new name";
    writer->Close();
    EXPECT_TRUE(RemoveFile(dir / "x.wav", &error)) << ErrorText(error);
}

// A reader holds the final name: the writer cannot put its file there, and
// keeps its own name.
TEST(OutputFile, DoesNotMoveOverAFileBeingRead) {
    TempFolder dir;
    testing::WriteFile(dir / "x.wav", Bytes{9});
    auto reader = InputFile::Open(dir / "x.wav");
    ASSERT_TRUE(reader);
    int error = 0;
    auto writer = OutputFile::CreateNewLocked(dir / "x.wav.part", &error);
    ASSERT_TRUE(writer) << ErrorText(error);
    EXPECT_FALSE(writer->MoveOver(dir / "x.wav", &error));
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
    auto out = OutputFile::CreateNew(file, &error);
    ASSERT_TRUE(out) << ErrorText(error);
    out->Write(Bytes{1, 2});
    out->Close();
    auto in = InputFile::Open(file, &error);
    ASSERT_TRUE(in) << ErrorText(error);
    EXPECT_EQ(in->Size(), 2u);
    EXPECT_TRUE(IdentityOf(file));
    auto search = FolderSearch::Open(folder, &error);
    ASSERT_TRUE(search) << ErrorText(error);
    bool found = false;
    while (auto e = search->Next()) found = found || e->name == "长路径.wav";
    EXPECT_TRUE(found);
    in.reset();
    EXPECT_TRUE(RenameOver(file, folder / "b.wav", &error)) << ErrorText(error);
    EXPECT_TRUE(RemoveFile(folder / "b.wav", &error)) << ErrorText(error);
}

TEST(ErrorText, GivesTheSystemsTextForMappedAndUnmappedErrors) {
    TempFolder dir;
    int error = 0;
    EXPECT_FALSE(InputFile::Open(dir / "bad<name>.wav", &error));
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
