// A recording, or a file at an output path, that cannot be opened for
// reading fails with the system's reason. The refusal is made by this
// executable's own open(), which the platform layer linked in here calls in
// place of the C library's: permissions do not bind the superuser who may
// run the tests.
#include <dlfcn.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <set>
#include <string>

#include "convert/recording.h"
#include "fixtures.h"

namespace {

// The paths that cannot be opened for reading. Written by the test before a
// conversion, read by open() during it, one thread.
std::set<std::string>& Unreadable() {
    static std::set<std::string> paths;
    return paths;
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
    va_end(rest);
    if ((flags & O_ACCMODE) == O_RDONLY && Unreadable().contains(path)) {
        errno = EACCES;
        return -1;
    }
    return real(path, flags, mode);
}

namespace corvane::convert {
namespace {

using namespace testing::fixtures;

TEST(ConvertRecording, UnreadableFilesAreFailuresWithTheSystemsReason) {
    TempFolder dir;
    const Bytes recording = BuildRecording(kG729, 1, 2, 44);
    WriteFile(dir / "in" / "locked.wav", recording);
    Unreadable() = {(dir / "in" / "locked.wav").string()};
    ConvertReport report = ConvertRecording(dir / "in" / "locked.wav", "locked.wav", dir / "out", {});
    EXPECT_FALSE(report.Converted());
    EXPECT_EQ(report.reason, "cannot open the recording: Permission denied");
    EXPECT_EQ(report.failureReason, FailureReason::SourceUnreadable);

    // An output path whose file cannot be read may hold a recording: kept.
    WriteFile(dir / "in" / "rec.wav", recording);
    WriteFile(dir / "out" / "rec.wav", Bytes{'?'});
    Unreadable() = {(dir / "out" / "rec.wav").string()};
    report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "out", {});
    Unreadable() = {};
    EXPECT_FALSE(report.Converted());
    EXPECT_EQ(report.reason, "cannot tell whether " + (dir / "out" / "rec.wav").string() +
                                 " is a recording: Permission denied");
    EXPECT_EQ(report.failureReason, FailureReason::SourceUnreadable);
    EXPECT_EQ(ReadFile(dir / "out" / "rec.wav"), Bytes{'?'});
}

} // namespace
} // namespace corvane::convert
