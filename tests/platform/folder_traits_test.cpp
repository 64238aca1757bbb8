// What a file system keeps of a time, by its grain, and names folded as
// Windows folds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/folder_traits.h"
#include "platform/path.h"

namespace corvane::platform {
namespace {

using Rounding = TimeGrain::Rounding;

TEST(TimeGrain, KeepsATimeAsTheFileSystemRoundsIt) {
    struct Case {
        const char* what;
        TimeGrain grain;
        FileTime given, kept;
    };
    const std::vector<Case> cases{
        {"every nanosecond", {1, Rounding::Down}, {1'700'000'001, 987'654'321}, {1'700'000'001, 987'654'321}},
        {"NTFS: 100 ns, down", {100, Rounding::Down}, {1'700'000'001, 987'654'321}, {1'700'000'001, 987'654'300}},
        {"10 ms, up", {10'000'000, Rounding::Up}, {1'700'000'001, 987'654'321}, {1'700'000'001, 990'000'000}},
        {"10 ms, up, to the next second", {10'000'000, Rounding::Up}, {5, 995'000'000}, {6, 0}},
        {"exFAT through exfat-fuse: 1 s, down", {1'000'000'000, Rounding::Down}, {1'700'000'001, 999'999'999},
         {1'700'000'001, 0}},
        {"FAT: 2 s, down", {2'000'000'000, Rounding::Down}, {1'700'000'001, 999'999'999}, {1'700'000'000, 0}},
        {"FAT: 2 s, down, on a point", {2'000'000'000, Rounding::Down}, {1'700'000'002, 0}, {1'700'000'002, 0}},
        {"2 s, up", {2'000'000'000, Rounding::Up}, {1'700'000'000, 1}, {1'700'000'002, 0}},
        {"2 s, nearest below half", {2'000'000'000, Rounding::Nearest}, {1'700'000'000, 999'999'999},
         {1'700'000'000, 0}},
        {"2 s, nearest past half", {2'000'000'000, Rounding::Nearest}, {1'700'000'001, 1}, {1'700'000'002, 0}},
        {"2 s, down, before 1970", {2'000'000'000, Rounding::Down}, {-3, 500'000'000}, {-4, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.grain.Kept(c.given), c.kept) << c.what;
}

// The folder a test runs in is on a file system that keeps its times to the
// nanosecond or 100 ns, and the probe leaves nothing behind.
TEST(ProbeFolder, FindsTheLocalFileSystemAndLeavesNothing) {
    testing::TempFolder dir;
    const auto traits = ProbeFolder(dir.path());
    ASSERT_TRUE(traits);
    EXPECT_LE(traits->times.step, 100);
    EXPECT_TRUE(testing::FilesBelow(dir.path()).empty());
    EXPECT_FALSE(ProbeFolder(dir / "missing"));
    // A folder not made yet is asked of the nearest one above it.
    FolderTraitsCache cache;
    EXPECT_EQ(cache.Of(dir / "not" / "yet").times, traits->times);
    EXPECT_TRUE(testing::FilesBelow(dir.path()).empty());
}

TEST(CaseFoldedName, FoldsAsTheWindowsInvariantLocale) {
    struct Case {
        std::string name, folded;
    };
    const std::vector<Case> cases{
        {"agent/call-0001.wav", "AGENT/CALL-0001.WAV"},
        {"\xC3\xA9t\xC3\xA9.wav", "\xC3\x89T\xC3\x89.WAV"},             // été -> ÉTÉ
        {"\xD0\xB7\xD0\xB2\xD0\xBE\xD0\xBD\xD0\xBE\xD0\xBA", "\xD0\x97\xD0\x92\xD0\x9E\xD0\x9D\xD0\x9E\xD0\x9A"}, // звонок
        {"\xE9\x80\x9A\xE8\xAF\x9D.wav", "\xE9\x80\x9A\xE8\xAF\x9D.WAV"}, // 通话: no case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaseFoldedName(Utf8ToPath(c.name)), Utf8ToPath(c.folded).native()) << c.name;
    }
#ifndef _WIN32
    // Beyond the basic plane names stay as they are, as in the upper-case
    // tables of FAT, exFAT and NTFS.
    EXPECT_EQ(CaseFoldedName(std::filesystem::path("\xF0\x90\x90\xA8.wav")), "\xF0\x90\x90\xA8.WAV");
    // Bytes that are no UTF-8 stay as they are; the letters around them fold.
    EXPECT_EQ(CaseFoldedName(std::filesystem::path("a\xE9" "b.wav")), "A\xE9" "B.WAV");
#endif
}

} // namespace
} // namespace corvane::platform
