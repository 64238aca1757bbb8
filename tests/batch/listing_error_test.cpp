// A folder whose listing fails part way (a read error from readdir) is a
// folder that cannot be listed, not the end of its entries. The error is
// made by this executable's own readdir, which the platform layer linked in
// here calls in place of the C library's.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "batch/walk.h"
#include "fixtures.h"

namespace {

// The folder whose listing fails after its first entry (inode 0: none).
// Written by the test before a walk, read by readdir during it, one thread.
struct FailingFolder {
    dev_t device = 0;
    ino_t inode = 0;
};
FailingFolder& Failing() {
    static FailingFolder folder;
    return folder;
}

} // namespace

extern "C" dirent* readdir(DIR* dir) {
    using Readdir = dirent* (*)(DIR*);
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    struct stat info {};
    if (Failing().inode != 0 && ::fstat(::dirfd(dir), &info) == 0 && info.st_dev == Failing().device &&
        info.st_ino == Failing().inode && ::telldir(dir) != 0) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using namespace testing::fixtures;

void FailListingOf(const fs::path& folder) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    Failing() = {info.st_dev, info.st_ino};
}

TEST(Walk, ListingThatFailsPartWayIsAFolderThatCannotBeListed) {
    TempFolder dir;
    for (const char* name : {"x.wav", "a/one.wav", "a/two.wav", "a/three.wav", "b/y.wav"}) {
        WriteFile(dir / "src" / name, BuildRecording(kG729, 1, 1));
    }
    std::atomic<bool> stop{false};
    std::vector<std::string> visited;
    std::vector<std::string> unlisted;
    const auto visit = [&](const Candidate& c) { visited.push_back(fs::relative(c.sourcePath, dir / "src").string()); };
    const auto report = [&](const fs::path& folder, const std::string& reason) {
        unlisted.push_back(fs::relative(folder, dir / "src").string() + ": " + reason);
    };

    FailListingOf(dir / "src" / "a");
    EXPECT_TRUE(VisitCandidates(dir / "src", dir / "out", false, stop, visit, report));
    EXPECT_EQ(visited, (std::vector<std::string>{"b/y.wav", "x.wav"}));
    EXPECT_EQ(unlisted, (std::vector<std::string>{"a: cannot list the folder: " + std::string(std::strerror(EIO))}));

    // The source itself: the run cannot read it.
    visited.clear();
    unlisted.clear();
    FailListingOf(dir / "src");
    const auto listed = VisitCandidates(dir / "src", dir / "out", false, stop, visit, report);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.Error().code, EIO);
    EXPECT_EQ(listed.Error().message, "cannot list the folder: " + std::string(std::strerror(EIO)));
    EXPECT_TRUE(visited.empty());
    Failing() = {};
}

} // namespace
} // namespace corvane::batch
