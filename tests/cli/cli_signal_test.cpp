// Stopping a run with Ctrl-C (SIGINT) or SIGTERM: the first one lets the
// files under way finish and makes the run fail as stopped, the second one
// aborts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "cli_run.h"
#include "fixtures.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliChild;
using namespace testing::fixtures;

constexpr const char* kStopping = "the files under way are being finished";

// Whether the output of `name` is under way in `folder`: its hidden
// temporary file is there (and not, say, the probe of the folder's file
// system, which comes and goes before any output).
bool HasTemporaryOutput(const fs::path& folder, const std::string& name) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().native().starts_with("." + name + ".")) return true;
    }
    return false;
}

TEST(CliStop, AStopBeforeAnyCandidateWasFoundFailsTheRun) {
    TempFolder dir;
    WriteFile(dir / "src" / "a.wav", testing::BuildRecording(testing::kG729, 1, 1, 1));
    // The list is read from standard input, which stays open: the run is
    // still looking for its candidates when the stop comes.
    CliChild child({"--files-from", "-", (dir / "src").native(), (dir / "out").native()});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor([&] { return child.Catches(SIGTERM) && child.Catches(SIGINT); }));
    child.Signal(SIGTERM);
    ASSERT_TRUE(child.WaitFor([&] { return child.Err().find(kStopping) != std::string::npos; })) << child.Err();
    child.CloseInput();
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << child.Out();
    EXPECT_NE(child.Out().find("converted 0, failed 0, passed over 0, stopped"), std::string::npos) << child.Out();
    EXPECT_TRUE(!fs::exists(dir / "out") || FilesBelow(dir / "out").empty());
}

TEST(CliStop, TheFirstStopFinishesTheFileUnderWayTheSecondAborts) {
    struct Case {
        int first;
        int second; // 0: none
        bool listed; // the big recording and then a small one, from a list
    };
    const std::vector<Case> cases{
        {SIGTERM, 0, false},
        {SIGINT, 0, true},
        {SIGINT, SIGINT, true},
        {SIGTERM, SIGINT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        TempFolder dir;
        // Long enough to be under way for a good while (minutes of speech).
        WriteFile(dir / "src" / "big.wav", testing::BuildRecording(testing::kG729, 1, 20000, 1));
        std::vector<std::string> args{"-j1", "--json", "-e", "alaw"};
        if (c.listed) {
            WriteFile(dir / "src" / "small.wav", testing::BuildRecording(testing::kG729, 1, 1, 2));
            WriteFile(dir / "list", {'b', 'i', 'g', '.', 'w', 'a', 'v', '\n', 's', 'm', 'a', 'l', 'l', '.', 'w', 'a', 'v'});
            args.insert(args.end(), {"--files-from", (dir / "list").native()});
        }
        args.insert(args.end(), {(dir / "src").native(), (dir / "out").native()});
        CliChild child(args);
        ASSERT_TRUE(child.Started());
        // The big recording is under way once its temporary output exists.
        ASSERT_TRUE(child.WaitFor([&] { return HasTemporaryOutput(dir / "out", "big.wav"); }));
        child.Signal(c.first);
        ASSERT_TRUE(child.WaitFor([&] { return child.Err().find(kStopping) != std::string::npos; })) << child.Err();
        EXPECT_NE(child.Err().find("Ctrl-C again to abort"), std::string::npos) << child.Err();
        if (c.second != 0) {
            child.Signal(c.second);
            const int status = child.Wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.second) << status;
            continue;
        }
        const int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << child.Out();
        const std::string notStarted = c.listed ? "1" : "0";
        EXPECT_NE(child.Out().find("\"converted\":1,\"failed\":0,\"passed_over\":0,\"not_started\":" + notStarted +
                                   ",\"stopped\":true"),
                  std::string::npos)
            << child.Out();
        EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"big.wav"}) << "finished whole, nothing new started";
        EXPECT_EQ(fs::file_size(dir / "out" / "big.wav"), 44u + 20000u * 800u);
    }
}

} // namespace
} // namespace corvane::cli
