#include "batch/run_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::FailureReason;
using testing::BuildRecording;
using testing::FilesBelow;
using testing::TempFolder;
using testing::WriteFile;

// Each way SOURCE, TARGET and a list name a run's candidates, and each way
// the run cannot have them: what it writes, or the kind of fault it says.
TEST(ConvertSource, ChoosesTheFeedFromSourceTargetAndList) {
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        std::optional<std::string> list;
        std::vector<std::string> written; // below out/
        std::optional<FailureReason> failure;
    };
    const std::vector<Case> cases = {
        {"a folder", "src", "out", std::nullopt, {"a.wav", "b.wav"}, std::nullopt},
        {"a list below a folder", "src", "out", "list.txt", {"b.wav"}, std::nullopt},
        {"one recording into a folder", "src/a.wav", "out/", std::nullopt, {"a.wav"}, std::nullopt},
        {"one recording to a file", "src/a.wav", "out/c.wav", std::nullopt, {"c.wav"}, std::nullopt},
        {"a missing source", "missing", "out", std::nullopt, {}, FailureReason::SourceUnreadable},
        {"a missing list", "src", "out", "missing.txt", {}, FailureReason::ListUnreadable},
        {"a target below a file", "src", "file/out", std::nullopt, {}, FailureReason::OutputFolder},
        {"a list with a target below a file", "src", "file/out", "list.txt", {}, FailureReason::OutputFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        WriteFile(dir / "src" / "a.wav", BuildRecording(0x0083, 1, 2, 1));
        WriteFile(dir / "src" / "b.wav", BuildRecording(0xA100, 1, 2, 2));
        WriteFile(dir / "file", {});
        WriteFile(dir / "list.txt", {'b', '.', 'w', 'a', 'v', '\n'});
        fs::create_directories(dir / "out");
        RunSource from{dir / c.source, dir / c.target, std::nullopt};
        if (c.list) from.list = (dir / *c.list).string();
        const std::atomic<bool> stop{false};
        const auto run = ConvertSource(from, convert::ConversionSettings{}, 1, stop);
        if (c.failure) {
            ASSERT_FALSE(run);
            EXPECT_EQ(run.Error().reason, *c.failure);
        } else {
            ASSERT_TRUE(run) << run.Error().message;
            EXPECT_TRUE(run->totals.feed);
            EXPECT_TRUE(run->refused.empty());
        }
        EXPECT_EQ(FilesBelow(dir / "out"), c.written);
    }
}

} // namespace
} // namespace corvane::batch
