// Each way a recording fails has the class its cause calls for: damaged
// when converting the same file again must fail the same way, not done when
// something outside the recording may change.
#include "convert/failure_class.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "convert/recording.h"
#include "fixtures.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
using testing::BuildRecording;
using testing::BuildRiff;
using testing::Bytes;
using testing::FormatPayload;
using testing::TempFolder;
using testing::WriteFile;

TEST(FailureClass, EveryWayARecordingFailsHasTheClassOfItsCause) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::function<void(const fs::path& source, const fs::path& out)> make;
        FailureClass expected;
    };
    const Case cases[] = {
        {"not RIFF at all", [](const fs::path& s, const fs::path&) { WriteFile(s, {'t', 'e', 'x', 't'}); },
         FailureClass::Damaged},
        {"no data chunk",
         [](const fs::path& s, const fs::path&) { WriteFile(s, BuildRiff({{"fmt ", FormatPayload(0x0083, 1, 10, 1)}})); },
         FailureClass::Damaged},
        {"three channels",
         [](const fs::path& s, const fs::path&) {
             WriteFile(s, BuildRiff({{"fmt ", FormatPayload(0xA100, 3, 60, 1)}, {"data", Bytes(300, 1)}}));
         },
         FailureClass::Damaged},
        {"vanished before it was opened", [](const fs::path&, const fs::path&) {}, FailureClass::NotDone},
        {"output folder is a file",
         [](const fs::path& s, const fs::path& out) {
             WriteFile(s, BuildRecording(0x0083, 1, 1, 1));
             WriteFile(out, {'x'});
         },
         FailureClass::NotDone},
        {"would replace a recording",
         [](const fs::path& s, const fs::path& out) {
             WriteFile(s, BuildRecording(0x0083, 1, 1, 1));
             WriteFile(out / s.filename(), BuildRecording(0xA100, 1, 1, 2));
         },
         FailureClass::NotDone},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = dir / std::to_string(n++);
        fs::create_directories(folder);
        const fs::path source = folder / "call.wav", out = folder / "out";
        c.make(source, out);
        const ConvertReport report = ConvertRecording(source, source.filename(), out, ConversionSettings{});
        ASSERT_EQ(report.outcome, ConvertOutcome::Failed) << c.name << ": " << report.reason;
        EXPECT_EQ(ClassOf(report.failureReason), c.expected) << c.name << ": " << report.reason;
    }
    EXPECT_EQ(FailureClassName(FailureClass::Damaged), "damaged");
    EXPECT_EQ(FailureClassName(FailureClass::NotDone), "not-done");
}

} // namespace
} // namespace corvane::convert
