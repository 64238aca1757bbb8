// The progress line's text for given figures and widths.
#include <gtest/gtest.h>

#include <string>

#include "cli/progress_line.h"

namespace corvane::cli {
namespace {

TEST(ProgressLine, FitsTheWidthAndDropsItsPartsInOrder) {
    ProgressFigures walking;
    walking.done = 12;
    walking.found = 40;
    walking.name = "2026-12-01/agent-1001/call-0001.wav";
    walking.seconds = 6;
    walking.bytes = 3'000'000;
    ProgressFigures walked = walking;
    walked.foundAll = true;
    struct Case {
        ProgressFigures figures;
        std::size_t width;
        std::string text;
    };
    const Case cases[] = {
        {walking, 120, "[12/40+] 2026-12-01/agent-1001/call-0001.wav  2.0 files/s, 0.50 MB/s"},
        // Once the walk has ended: the share done and the time left (28 files at 2 a second).
        {walked, 120, "[12/40 30%] 2026-12-01/agent-1001/call-0001.wav  2.0 files/s, 0.50 MB/s, 0:14 left"},
        // The name is cut from its start.
        {walked, 60, "[12/40 30%] ...-0001.wav  2.0 files/s, 0.50 MB/s, 0:14 left"},
        // Narrower: the MB/s go, then the files/s, then the time left.
        {walked, 50, "[12/40 30%] ...l-0001.wav  2.0 files/s, 0:14 left"},
        {walked, 40, "[12/40 30%] ...call-0001.wav  0:14 left"},
        {walked, 30, "[12/40 30%] .../call-0001.wav"},
        {walked, 8, "[12/40 "},
    };
    for (const Case& c : cases) {
        const ProgressText text = MakeProgressText(c.figures, c.width);
        EXPECT_EQ(text.text, c.text) << c.width;
        EXPECT_LT(text.columns, c.width) << text.text;
        EXPECT_EQ(text.columns, text.text.size()) << text.text;
    }
}

TEST(ProgressLine, CountsWideCharactersAsTwoColumns) {
    ProgressFigures figures;
    figures.done = 1;
    figures.found = 2;
    figures.foundAll = true;
    figures.seconds = 1;
    for (int i = 0; i < 30; ++i) figures.name += "录音";
    figures.name += ".wav";
    const ProgressText text = MakeProgressText(figures, 60);
    EXPECT_LE(text.columns, 59u) << text.text;
    EXPECT_GE(text.columns, 58u) << text.text;
    EXPECT_NE(text.text.find("..."), std::string::npos) << text.text;
    EXPECT_NE(text.text.find("0:01 left"), std::string::npos) << text.text;
}

TEST(ProgressLine, TimeLeftTakesHoursPastAnHour) {
    ProgressFigures figures;
    figures.done = 1;
    figures.found = 1001;
    figures.foundAll = true;
    figures.seconds = 4;
    figures.name = "a.wav";
    EXPECT_NE(MakeProgressText(figures, 200).text.find("1:06:40 left"), std::string::npos);
}

} // namespace
} // namespace corvane::cli
