// Cases that need what only POSIX systems have: FIFOs, /proc, symbolic
// links to files that anyone may make.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "fixtures.h"
#include "platform/file.h"

namespace corvane::platform {
namespace {

using testing::Bytes;
using testing::TempFolder;

TEST(InputFile, RefusesAPipeWithoutBlocking) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    int error = 0;
    EXPECT_FALSE(InputFile::Open(dir / "pipe.wav", &error)) << "must not block on a pipe";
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
    EXPECT_FALSE(InputFile::OpenLocked(dir / "link", &error));
    EXPECT_EQ(error, ELOOP);
}

} // namespace
} // namespace corvane::platform
