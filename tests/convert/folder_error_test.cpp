// An output folder that cannot be made (a read-only file system, a folder
// without write permission, a full disk) fails the output with the
// system's reason for that folder, never with the "No such file or
// directory" of the file that could not be created in it. The error is made
// by this executable's own mkdir, which the platform layer linked in here
// calls in place of the C library's: permissions do not bind the superuser
// who may run the tests, and no test may mount a read-only file system.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "convert/recording.h"
#include "fixtures.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

// Folders below `below` whose parent is there cannot be made, for `error`.
// Written by the test before a conversion, read by mkdir during it, one
// thread.
struct RefusedFolders {
    std::string below;
    int error = 0;
};
RefusedFolders& Refused() {
    static RefusedFolders refused;
    return refused;
}

} // namespace

extern "C" int mkdir(const char* path, mode_t mode) {
    using Mkdir = int (*)(const char*, mode_t);
    static const auto real = reinterpret_cast<Mkdir>(::dlsym(RTLD_NEXT, "mkdir"));
    const RefusedFolders& refused = Refused();
    struct stat parent {};
    if (refused.error != 0 && std::string_view(path).starts_with(refused.below) &&
        ::stat(std::filesystem::path(path).parent_path().c_str(), &parent) == 0) {
        errno = refused.error;
        return -1;
    }
    return real(path, mode);
}

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
using namespace testing::fixtures;

TEST(ConvertRecording, AnOutputFolderThatCannotBeMadeGivesTheSystemsReason) {
    for (const int error : {EROFS, EACCES, ENOSPC}) {
        SCOPED_TRACE(platform::ErrorText(error));
        TempFolder dir;
        WriteFile(dir / "src" / "rec.wav", BuildRecording(kG729, 2, 1, 1));
        fs::create_directories(dir / "target");
        const fs::path folder = dir / "target" / "a" / "b";
        for (const bool split : {false, true}) {
            ConversionSettings settings;
            settings.splitChannels = split;
            Refused() = {(dir / "target").string(), error};
            const ConvertReport report = ConvertRecording(dir / "src" / "rec.wav", "rec.wav", folder, settings);
            Refused() = {};
            EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
            EXPECT_EQ(report.reason, "cannot create the output folder " + platform::PathToUtf8(folder) + ": " +
                                         platform::ErrorText(error));
            EXPECT_EQ(report.failureReason, FailureReason::OutputFolder);
            EXPECT_EQ(testing::FilesBelow(dir / "target"), std::vector<std::string>{});
        }
    }
}

} // namespace
} // namespace corvane::convert
