// The platform layer's files and folders, as both systems must behave.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <string>
#include <set>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#endif

#include "fixtures.h"
#include "noting_code.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::platform {
namespace {

using namespace testing::fixtures;

// Makes `link` a symbolic link to `target`; false where this system cannot
// (Windows without the privilege or developer mode; wine 8, whose
// CreateSymbolicLinkW reports success and makes nothing).
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
#ifdef _WIN32
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!::CreateSymbolicLinkW(link.native().c_str(), target.native().c_str(), flags)) return false;
    const DWORD attributes = ::GetFileAttributesW(link.native().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    std::error_code error;
    if (folder) {
        std::filesystem::create_directory_symlink(target, link, error);
    } else {
        std::filesystem::create_symlink(target, link, error);
    }
    return !error;
#endif
}

// A file, and the same bytes in memory, read alike.
TEST(InputFile, ReadsShortAtTheEndAndSeeks) {
    TempFolder dir;
    const Bytes bytes{1, 2, 3, 4, 5};
    testing::WriteFile(dir / "f", bytes);
    auto opened = InputFile::Open(dir / "f");
    ASSERT_TRUE(opened);
    for (InputFile* file : std::initializer_list<InputFile*>{&*opened, nullptr}) {
        InputFile memory = InputFile::InMemory(bytes);
        if (file == nullptr) file = &memory;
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
}

TEST(InputFile, RefusesAFolderAndWhatIsMissing) {
    TempFolder dir;
    int error = 0;
    EXPECT_FALSE(NotingCode(error, InputFile::Open(dir.path())));
    EXPECT_EQ(error, EINVAL) << ErrorText(error);
    EXPECT_FALSE(NotingCode(error, InputFile::Open(dir / "missing")));
    EXPECT_EQ(error, ENOENT) << ErrorText(error);
    EXPECT_FALSE(NotingCode(error, InputFile::Open(dir / "missing" / "f")));
    EXPECT_EQ(error, ENOENT) << ErrorText(error);
}

// Line ends and Ctrl-Z are bytes like any other: nothing is added on the
// way out or dropped on the way in.
TEST(OutputFile, WritesEveryByteAsItIs) {
    TempFolder dir;
    const Bytes bytes{'\n', 0x1A, '\r', '\n', 0x00, '\n'};
    auto out = OutputFile::Create(dir / "f");
    ASSERT_TRUE(out);
    out->Write(bytes);
    out->Close();
    auto in = InputFile::Open(dir / "f");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Size(), bytes.size());
    Bytes back(bytes.size() + 4);
    back.resize(in->Read(back));
    EXPECT_EQ(back, bytes);
}

// Recordings pass 2 and 4 GiB: sizes and positions are 64-bit all the way.
TEST(OutputFile, SizesAndPositionsPastFourGiB) {
    TempFolder dir;
    constexpr std::uint64_t kFar = (5ull << 30) + 3; // 5 GiB and a little
    const Bytes tail{7, 8, 9};
    {
        auto out = OutputFile::Create(dir / "big");
        ASSERT_TRUE(out);
        out->Seek(kFar);
        try {
            out->Write(tail);
            out->Close();
        } catch (const FileError& e) {
            GTEST_SKIP() << "this file system refuses a sparse 5 GiB file: " << e.what();
        }
    }
    auto in = InputFile::Open(dir / "big");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Size(), kFar + tail.size());
    in->Seek(kFar - 1);
    std::array<std::uint8_t, 8> buffer{};
    ASSERT_EQ(in->Read(buffer), 4u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0, 7, 8, 9}));
}

TEST(FileIdentity, SameFileUnderTwoNamesDifferentFilesDiffer) {
    TempFolder dir;
    testing::WriteFile(dir / "a", Bytes{1});
    testing::WriteFile(dir / "b", Bytes{1});
    std::filesystem::create_hard_link(dir / "a", dir / "a2");
    const auto a = IdentityOf(dir / "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(IdentityOf(dir / "a2"), a) << "a hard link is the same file";
    EXPECT_EQ(IdentityOf(dir / "." / "a"), a);
    EXPECT_NE(IdentityOf(dir / "b"), a);
    EXPECT_NE(IdentityOf(dir.path()), a);
    EXPECT_FALSE(IdentityOf(dir / "missing"));
    auto open = InputFile::Open(dir / "a2");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->Identity(), *a);
}

// The lock a writer holds on its file for as long as it is open keeps
// everyone who takes the lock first (to remove the file) away from it.
TEST(OutputFile, CreateNewLockedHoldsTheLockWhileOpen) {
    TempFolder dir;
    const auto path = dir / "f.part";
    int error = 0;
    auto writer = NotingCode(error, OutputFile::CreateNewLocked(path));
    ASSERT_TRUE(writer) << ErrorText(error);
    EXPECT_FALSE(NotingCode(error, OutputFile::CreateNewLocked(path)));
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(NotingCode(error, InputFile::OpenLocked(path))) << "the lock is held";
    EXPECT_EQ(error, EWOULDBLOCK);
    writer->Close();
    auto sweeper = Held(NotingCode(error, InputFile::OpenLocked(path)));
    EXPECT_TRUE(sweeper) << ErrorText(error);
    EXPECT_TRUE(NotingCode(error, RemoveFile(path))) << "the one who holds it removes it: " << ErrorText(error);
    sweeper.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    struct Case {
        const char* name;
        std::filesystem::path path;
        int error;
    };
    const Case cases[] = {
        {"a folder", dir.path(), EINVAL},
        {"nothing", dir / "missing", ENOENT},
    };
    for (const Case& c : cases) {
        error = 0;
        EXPECT_FALSE(NotingCode(error, InputFile::OpenLocked(c.path))) << c.name;
        EXPECT_EQ(error, c.error) << c.name << ": " << ErrorText(error);
    }
}

// The writer's way out: its file takes the final name in one step, over
// whatever stood there, or goes away without a trace.
TEST(OutputFile, MovesOverAnExistingFileOrIsRemoved) {
    TempFolder dir;
    testing::WriteFile(dir / "out.wav", Bytes{1, 1, 1, 1, 1, 1});
    int error = 0;
    auto writer = NotingCode(error, OutputFile::CreateNewLocked(dir / ".out.wav.part"));
    ASSERT_TRUE(writer) << ErrorText(error);
    writer->Write(Bytes{2, 2});
    writer->Sync();
    ASSERT_TRUE(NotingCode(error, writer->MoveOver(dir / "out.wav"))) << ErrorText(error);
    writer->Write(Bytes{3}); // still open, under its new name
    writer->Close();
    EXPECT_EQ(testing::ReadFile(dir / "out.wav"), (Bytes{2, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(dir / ".out.wav.part"));

    auto discarded = NotingCode(error, OutputFile::CreateNewLocked(dir / ".gone.part"));
    ASSERT_TRUE(discarded) << ErrorText(error);
    discarded->Write(Bytes{4});
    discarded->RemoveAndClose();
    EXPECT_FALSE(discarded->IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / ".gone.part"));

    testing::WriteFile(dir / "new", Bytes{5});
    EXPECT_TRUE(NotingCode(error, RenameOver(dir / "new", dir / "out.wav"))) << ErrorText(error);
    EXPECT_EQ(testing::ReadFile(dir / "out.wav"), (Bytes{5}));
    EXPECT_FALSE(NotingCode(error, RenameOver(dir / "new", dir / "out.wav")));
    EXPECT_EQ(error, ENOENT) << ErrorText(error);
    EXPECT_FALSE(NotingCode(error, RemoveFile(dir / "new")));
    EXPECT_EQ(error, ENOENT) << ErrorText(error);
}

// The move that replaces nothing: it takes a free name, and where anything
// has the name (a file, a folder, a link that leads nowhere) it fails and
// leaves both as they were, the writer still open under its own name.
TEST(OutputFile, MovesToAFreeNameOnlyWhereNothingHasIt) {
    struct Case {
        std::string what;
        std::function<bool(const std::filesystem::path&)> make; // false: cannot be made here
    };
    const Case cases[] = {
        {"nothing", [](const std::filesystem::path&) { return true; }},
        {"a file", [](const std::filesystem::path& p) { return testing::WriteFile(p, Bytes{9}), true; }},
        {"a folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); }},
        {"a link that leads nowhere", [](const std::filesystem::path& p) {
             std::error_code error;
             std::filesystem::create_symlink(p.parent_path() / "missing", p, error);
             return !error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto target = dir / "out.wav";
        if (!c.make(target)) continue; // no links without privileges on Windows
        const auto before = std::filesystem::symlink_status(target).type();
        int error = 0;
        auto writer = NotingCode(error, OutputFile::CreateNewLocked(dir / ".out.wav.part"));
        ASSERT_TRUE(writer) << ErrorText(error);
        writer->Write(Bytes{2, 2});
        const bool moved = NotingCode(error, writer->MoveToFreeName(target)).Ok();
        if (c.what == "nothing") {
            ASSERT_TRUE(moved) << ErrorText(error);
            writer->Write(Bytes{3}); // still open, under its new name
            writer->Close();
            EXPECT_EQ(testing::ReadFile(target), (Bytes{2, 2, 3}));
            EXPECT_FALSE(std::filesystem::exists(dir / ".out.wav.part"));
            continue;
        }
        EXPECT_FALSE(moved);
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
        if (before == std::filesystem::file_type::regular) {
            EXPECT_EQ(testing::ReadFile(target), (Bytes{9}));
        }
        // The writer keeps its name and can still give up.
        writer->Write(Bytes{3});
        writer->RemoveAndClose();
        EXPECT_FALSE(std::filesystem::exists(dir / ".out.wav.part"));
    }
}

// The time set on the open file survives the writes' end, the move to the
// final name and the close, to the last unit the system counts in: a
// sub-second part that rounding would lose, a time before 1970 and one
// past 2262 (where a 64-bit count of nanoseconds wraps).
TEST(OutputFile, KeepsTheModificationTimeItIsGivenThroughTheMove) {
    TempFolder dir;
    testing::WriteFile(dir / "source", Bytes{1});
    const auto now = ModificationTimeOf(dir / "source");
    ASSERT_TRUE(now);
    constexpr std::int64_t kYear = 31'556'952;
    const FileTime times[] = {
        {now->seconds - 864'001, 123'456'700},
        {now->seconds - 100 * kYear, 900'000'100},
        {now->seconds + 300 * kYear, 999'999'900},
    };
    for (const FileTime& time : times) {
        int error = 0;
        auto writer = NotingCode(error, OutputFile::CreateNewLocked(dir / ".out.part"));
        ASSERT_TRUE(writer) << ErrorText(error);
        writer->Write(Bytes{2, 2});
        writer->SetModificationTime(time);
        writer->Sync();
        ASSERT_TRUE(NotingCode(error, writer->MoveOver(dir / "out"))) << ErrorText(error);
        writer->Close();
        EXPECT_EQ(ModificationTimeOf(dir / "out"), time) << time.seconds;
        auto reader = InputFile::Open(dir / "out");
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->ModificationTime(), time) << time.seconds;
    }
    EXPECT_EQ(ModificationTimeOf(dir / "source"), now);
    EXPECT_FALSE(ModificationTimeOf(dir / "missing"));
}

TEST(PathText, Utf8RoundTripsThroughThePath) {
    const std::string names[] = {"a.wav", "录音 2024.wav", "Ärger/über/ñ.WAV", "😀"};
    for (const std::string& name : names) {
        EXPECT_EQ(PathToUtf8(Utf8ToPath(name)), name);
        EXPECT_EQ(Utf8ToPath(name), std::filesystem::path(std::u8string(name.begin(), name.end()))) << name;
    }
    EXPECT_EQ(PathToUtf8(std::filesystem::path()), "");
    EXPECT_EQ(Utf8ToPath(""), std::filesystem::path());
}

// The order of names and their folded text agree on which paths are one
// file: on Windows those that differ only in case (non-ASCII letters too),
// elsewhere only equal ones.
TEST(FileNames, OrderAndFoldedTextAgreeOnWhichPathsAreOneFile) {
    struct Case {
        const char* a;
        const char* b;
        bool oneOnWindows;
    };
    const Case cases[] = {
        {"call.wav", "call.wav", true},          {"Call.wav", "CALL.WAV", true},
        {"d/Ärger.wav", "D/ärger.WAV", true},     {"录音.wav", "录音.WAV", true},
        {"a.wav", "b.wav", false},               {"a.wav", "a.wav.bak", false},
        {"x/a.wav", "y/a.wav", false},
    };
    for (const Case& c : cases) {
        const auto a = Utf8ToPath(c.a), b = Utf8ToPath(c.b);
#ifdef _WIN32
        const bool one = c.oneOnWindows;
#else
        const bool one = std::string(c.a) == c.b;
#endif
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(!FileNameLess(a, b) && !FileNameLess(b, a), one);
        EXPECT_EQ(FoldedFileName(a) == FoldedFileName(b), one);
        if (!one) {
            EXPECT_NE(FileNameLess(a, b), FileNameLess(b, a)) << "a strict order";
        }
    }
}

TEST(FolderSearch, ListsNamesInUtf8WithTheirKinds) {
    TempFolder dir;
    std::filesystem::create_directories(dir / Utf8ToPath("子目录"));
    testing::WriteFile(dir / Utf8ToPath("录音.wav"), Bytes{1});
    testing::WriteFile(dir / "a.wav", Bytes{1});
    auto search = FolderSearch::Open(dir.path());
    ASSERT_TRUE(search);
    std::set<std::tuple<std::string, EntryKind, bool, int>> entries;
    int error = -1;
    while (auto e = search->Next(&error)) entries.emplace(e->name, e->kind, e->symlink, e->error);
    EXPECT_EQ(error, 0);
    const std::set<std::tuple<std::string, EntryKind, bool, int>> expected{
        {".", EntryKind::Folder, false, 0},
        {"..", EntryKind::Folder, false, 0},
        {"子目录", EntryKind::Folder, false, 0},
        {"录音.wav", EntryKind::RegularFile, false, 0},
        {"a.wav", EntryKind::RegularFile, false, 0}};
    EXPECT_EQ(entries, expected);
    auto recording = InputFile::Open(dir / Utf8ToPath("录音.wav"));
    EXPECT_TRUE(recording);

    EXPECT_FALSE(NotingCode(error, FolderSearch::Open(dir / "missing")));
    EXPECT_EQ(error, ENOENT) << ErrorText(error);
    EXPECT_FALSE(NotingCode(error, FolderSearch::Open(dir / "a.wav"))) << "a file is no folder";
    EXPECT_NE(error, 0);
}

TEST(FolderSearch, ReportsLinksAsLinksWithTheKindTheyPointTo) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "sub");
    if (!MakeLink(dir / "sub", dir / "link", true)) GTEST_SKIP() << "symbolic links cannot be made here";
    ASSERT_TRUE(MakeLink(dir.path(), dir / "sub" / "loop", true));
    ASSERT_TRUE(MakeLink(dir / "gone", dir / "dangling", false));
    auto search = FolderSearch::Open(dir.path());
    ASSERT_TRUE(search);
    std::set<std::tuple<std::string, EntryKind, bool, bool>> entries;
    while (auto e = search->Next()) entries.emplace(e->name, e->kind, e->symlink, e->error != 0);
    const std::set<std::tuple<std::string, EntryKind, bool, bool>> expected{
        {".", EntryKind::Folder, false, false},   {"..", EntryKind::Folder, false, false},
        {"sub", EntryKind::Folder, false, false}, {"link", EntryKind::Folder, true, false},
        {"dangling", EntryKind::Other, true, true}};
    EXPECT_EQ(entries, expected);
    // A link back up is known by its identity, which is how a walk keeps out
    // of the loop.
    EXPECT_EQ(IdentityOf(dir / "sub" / "loop"), IdentityOf(dir.path()));
    EXPECT_EQ(IdentityOf(dir / "link"), IdentityOf(dir / "sub"));

    int error = 0;
    EXPECT_FALSE(NotingCode(error, InputFile::OpenLocked(dir / "link"))) << "a link is not followed";
    EXPECT_NE(error, 0);
}

} // namespace
} // namespace corvane::platform
