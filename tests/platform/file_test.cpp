#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "fixtures.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace corvane::platform {
namespace {

using testing::Bytes;
using testing::TempFolder;

TEST(InputFile, ReadsShortAtTheEndAndSeeks) {
    TempFolder dir;
    testing::WriteFile(dir / "f", Bytes{1, 2, 3, 4, 5});
    auto file = InputFile::Open(dir / "f");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 5u);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(file->Read(buffer), 4u);
    EXPECT_EQ(file->Read(buffer), 1u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(file->Read(buffer), 0u);
    file->Seek(1);
    EXPECT_EQ(file->Read(buffer), 4u);
    EXPECT_EQ(buffer[0], 2);
    file->Seek(100);
    EXPECT_EQ(file->Read(buffer), 0u) << "past the end is no error";
}

TEST(InputFile, RefusesWhatIsNotARegularFile) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    int error = 0;
    EXPECT_FALSE(InputFile::Open(dir / "pipe.wav", &error)) << "must not block on a pipe";
    EXPECT_FALSE(InputFile::Open(dir.path()));
    EXPECT_FALSE(InputFile::Open(dir / "missing", &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(InputFile, ReadErrorIsRaised) {
    TempFolder dir;
    auto file = InputFile::Open("/proc/self/mem");
    if (!file) GTEST_SKIP() << "no /proc here";
    file->Seek(0); // unmapped address: the read fails
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_THROW(file->Read(buffer), FileError);
}

// The lock a writer holds on its file for as long as it is open keeps
// everyone who takes the lock first (to remove the file) away from it.
TEST(OutputFile, CreateNewLockedHoldsTheLockWhileOpen) {
    TempFolder dir;
    const auto path = dir / "f.part";
    int error = 0;
    auto writer = OutputFile::CreateNewLocked(path, &error);
    ASSERT_TRUE(writer) << ErrorText(error);
    EXPECT_FALSE(OutputFile::CreateNewLocked(path, &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(InputFile::OpenLocked(path, &error)) << "the lock is held";
    EXPECT_EQ(error, EWOULDBLOCK);
    writer->Close();
    EXPECT_TRUE(InputFile::OpenLocked(path, &error)) << ErrorText(error);

    struct Case {
        const char* name;
        std::filesystem::path path;
        int error;
    };
    std::filesystem::create_symlink(path, dir / "link");
    const Case cases[] = {
        {"a link, not followed", dir / "link", ELOOP},
        {"a folder", dir.path(), EINVAL},
        {"nothing", dir / "missing", ENOENT},
    };
    for (const Case& c : cases) {
        error = 0;
        EXPECT_FALSE(InputFile::OpenLocked(c.path, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(FolderSearch, ListsEveryEntryWithItsKind) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "sub");
    testing::WriteFile(dir / "a.wav", Bytes{1});
    std::filesystem::create_symlink(dir / "sub", dir / "link");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    auto search = FolderSearch::Open(dir.path());
    ASSERT_TRUE(search);
    std::set<std::tuple<std::string, EntryKind, bool>> entries;
    while (auto e = search->Next()) entries.emplace(e->name, e->kind, e->symlink);
    const std::set<std::tuple<std::string, EntryKind, bool>> expected{
        {".", EntryKind::Folder, false},       {"..", EntryKind::Folder, false},
        {"sub", EntryKind::Folder, false},     {"a.wav", EntryKind::RegularFile, false},
        {"link", EntryKind::Folder, true},     {"dangling", EntryKind::Other, true}};
    EXPECT_EQ(entries, expected);
    EXPECT_FALSE(FolderSearch::Open(dir / "missing"));
}

} // namespace
} // namespace corvane::platform
