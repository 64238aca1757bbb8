// The progress line a run (and `verify`) draws on a terminal: how many files
// are done of how many found, the one under way, the rate, and, once every
// file is found, the share done and an estimate of the time left; fitted to
// the terminal's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::cli {

struct ProgressFigures {
    std::size_t done = 0;
    std::size_t found = 0;
    bool foundAll = false;   // the walk has ended: `found` is the total
    std::string name;        // the file under way (valid UTF-8, one line)
    double seconds = 0;      // since the start
    std::uint64_t bytes = 0; // read so far
};

struct ProgressText {
    std::string text;
    std::size_t columns = 0; // as the terminal counts them
};

// "[done/found] name  R files/s, M MB/s" while files are still found ("+"
// after the count), "[done/found P%] name  R files/s, M MB/s, M:SS left"
// once they all are. Never more than `width` - 1 columns, so that no
// terminal wraps it: the name is cut first (keeping its end), then the MB/s,
// the files/s and the time left are left out, in that order.
ProgressText MakeProgressText(const ProgressFigures& figures, std::size_t width);

} // namespace corvane::cli
