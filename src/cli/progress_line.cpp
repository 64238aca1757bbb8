#include "cli/progress_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/console.h"
#include "cli/report_text.h"
#include "cli/terminal_width.h"

namespace corvane::cli {

namespace {

std::string Printed(const char* format, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// "4:05 left", "1:02:03 left".
std::string TimeLeft(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(seconds));
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    if (hours > 0) return Printed("%lld:%02lld:%02lld left", hours, minutes, rest);
    return Printed("%lld:%02lld left", minutes, rest);
}

} // namespace

ProgressText MakeProgressText(const ProgressFigures& figures, std::size_t width) {
    const std::size_t budget = width > 1 ? width - 1 : 0;
    std::string head;
    if (figures.foundAll && figures.found > 0) {
        const unsigned percent = static_cast<unsigned>(100 * figures.done / figures.found);
        head = Printed("[%zu/%zu %u%%] ", figures.done, figures.found, percent);
    } else {
        head = Printed("[%zu/%zu%s] ", figures.done, figures.found, figures.foundAll ? "" : "+");
    }
    const double rate = figures.seconds > 0 ? static_cast<double>(figures.done) / figures.seconds : 0.0;
    const double mbps = figures.seconds > 0 ? static_cast<double>(figures.bytes) / figures.seconds / 1e6 : 0.0;
    const std::string rateText = Printed("%.1f files/s", rate);
    const std::string mbText = Printed("%.2f MB/s", mbps);
    std::string left;
    if (figures.foundAll && figures.done > 0 && figures.done < figures.found) {
        left = TimeLeft(figures.seconds * static_cast<double>(figures.found - figures.done) /
                        static_cast<double>(figures.done));
    }
    // At least this much of the name is kept before a part goes; the MB/s
    // go first, then the files/s, then the time left.
    constexpr std::size_t kShortestName = 12;
    std::string tail;
    for (int kept = 3; kept >= 0; --kept) {
        tail.clear();
        const auto add = [&](const std::string& part) {
            if (!part.empty()) tail += (tail.empty() ? "  " : ", ") + part;
        };
        if (kept >= 2) add(rateText);
        if (kept >= 3) add(mbText);
        if (kept >= 1) add(left);
        if (head.size() + kShortestName + tail.size() <= budget) break;
    }
    if (head.size() + tail.size() > budget) {
        // Too narrow for anything but the count.
        head.resize(std::min(head.size(), budget));
        return {head, head.size()};
    }
    const std::string name = FitToColumns(figures.name, budget - head.size() - tail.size());
    std::size_t nameColumns = 0;
    for (std::size_t i = 0; i < name.size();) {
        // FitToColumns keeps valid UTF-8: count as it counts.
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < name.size(); ++k) code = code << 6 | (name[i + k] & 0x3F);
        nameColumns += TerminalColumns(code);
        i += length;
    }
    return {head + name + tail, head.size() + nameColumns + tail.size()};
}

namespace {

constexpr std::size_t kDefaultWidth = 80;

// xterm and the Linux console cut a line that no longer fits; the others
// rewrap it.
bool TerminalRewraps() {
    if (std::getenv("XTERM_VERSION") != nullptr) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "linux") != 0;
}

} // namespace

ProgressDrawing::ProgressDrawing(ProgressLine line) : line_(line) {
    if (line_ == ProgressLine::None) return;
    WatchTerminalSize();
    width_ = TerminalWidth().value_or(kDefaultWidth);
    rewraps_ = TerminalRewraps();
}

bool ProgressDrawing::Resized() {
    if (line_ == ProgressLine::None || !TerminalResized()) return false;
    width_ = TerminalWidth().value_or(kDefaultWidth);
    if (drawn_ && rewraps_ && line_ == ProgressLine::Escapes && drawnColumns_ > 0) {
        rowsAbove_ = (drawnColumns_ - 1) / width_;
    }
    return true;
}

std::string ProgressDrawing::Erase() {
    if (line_ == ProgressLine::Escapes) {
        if (rowsAbove_ == 0) return "\r\033[K";
        // Up to the first row of the rewrapped line, and everything below.
        const std::string up = "\r\033[" + std::to_string(rowsAbove_) + "A\033[J";
        rowsAbove_ = 0;
        return up;
    }
    std::string erase(drawnColumns_ + 2, ' ');
    erase.front() = erase.back() = '\r';
    return erase;
}

void ProgressDrawing::Draw(const ProgressFigures& figures) {
    if (line_ == ProgressLine::None) return;
    Resized();
    const ProgressText text = MakeProgressText(figures, width_);
    const std::string erase = Erase();
    std::fprintf(stderr, "%s%s", erase.c_str(), text.text.c_str());
    std::fflush(stderr);
    drawnColumns_ = text.columns;
    drawn_ = true;
}

void ProgressDrawing::Clear() {
    if (line_ == ProgressLine::None || !drawn_) return;
    Resized();
    std::fputs(Erase().c_str(), stderr);
    std::fflush(stderr);
    drawn_ = false;
    drawnColumns_ = 0;
}

} // namespace corvane::cli
