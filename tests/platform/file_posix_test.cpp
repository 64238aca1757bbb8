// Cases that need what only POSIX systems have: FIFOs, /proc, symbolic
// links to files that anyone may make, a limit on open files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <vector>

#include "fixtures.h"
#include "noting_code.h"
#include "platform/file.h"
#include "platform/open_files.h"

namespace corvane::platform {
namespace {

using namespace testing::fixtures;

TEST(InputFile, RefusesAPipeWithoutBlocking) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    int error = 0;
    EXPECT_FALSE(NotingCode(error, InputFile::Open(dir / "pipe.wav"))) << "must not block on a pipe";
    EXPECT_EQ(error, EINVAL);
}

TEST(InputFile, ReadErrorIsRaised) {
    auto file = InputFile::Open("/proc/self/mem");
    if (!file) GTEST_SKIP() << "no /proc here";
    file->Seek(0); // unmapped address: the read fails
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_THROW(file->Read(buffer), FileError);
}

TEST(InputFile, OpenLockedDoesNotFollowALinkToAFile) {
    TempFolder dir;
    testing::WriteFile(dir / "f.part", Bytes{1});
    std::filesystem::create_symlink(dir / "f.part", dir / "link");
    int error = 0;
    EXPECT_FALSE(NotingCode(error, InputFile::OpenLocked(dir / "link")));
    EXPECT_EQ(error, ELOOP);
}

// The room counted under the limit on open files is what opening files
// finds, and the limit is raised to the most the system allows.
TEST(OpenFiles, TheRoomLeftIsWhatOpeningFindsAndTheLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    TempFolder dir;
    testing::WriteFile(dir / "a", Bytes{1});
    const auto before = FreeFileSlots();
    ASSERT_TRUE(before);
    // About five (files open above the new limit take no room under it).
    rlimit low = saved;
    low.rlim_cur = saved.rlim_cur - *before + 5;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto room = FreeFileSlots();
    ASSERT_TRUE(room);
    EXPECT_GE(*room, 5u);
    std::vector<InputFile> files;
    int error = 0;
    while (auto file = NotingCode(error, InputFile::Open(dir / "a"))) files.push_back(std::move(*file));
    EXPECT_EQ(files.size(), *room);
    EXPECT_EQ(error, EMFILE);
    EXPECT_EQ(FreeFileSlots(), 0u);
    files.pop_back();
    EXPECT_EQ(FreeFileSlots(), 1u);

    RaiseOpenFileLimit();
    rlimit raised{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
} // namespace corvane::platform
