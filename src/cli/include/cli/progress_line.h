// The progress line a run (and `verify`) draws on a terminal: how many files
// are done of how many found, the one under way, the rate, and, once every
// file is found, the share done and an estimate of the time left; fitted to
// the terminal's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/console.h"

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

// The progress line on standard error: drawn over itself, fitted to the
// terminal's width (TerminalWidth) and drawn again at once after a resize.
// A terminal that rewraps its lines when it is narrowed (tmux, VTE, the
// Windows console; not xterm or the Linux console) has split the last line
// over several rows by then: the drawing goes back over all of them.
class ProgressDrawing {
public:
    explicit ProgressDrawing(ProgressLine line);
    bool Shown() const { return line_ != ProgressLine::None; }
    // True when the terminal was resized since the last call (the next
    // Draw should not wait).
    bool Resized();
    void Draw(const ProgressFigures& figures);
    // Erases the line (before a report is printed, and at the end).
    void Clear();

private:
    std::string Erase();
    ProgressLine line_;
    std::size_t width_ = 80;
    std::size_t drawnColumns_ = 0;
    bool drawn_ = false;
    std::size_t rowsAbove_ = 0; // rows the last line took above the cursor once rewrapped
    bool rewraps_ = true;
};

} // namespace corvane::cli
