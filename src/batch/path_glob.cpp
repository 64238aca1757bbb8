#include "batch/path_glob.h"

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane::batch {

namespace {

char Folded(char c, bool foldCase) {
    return foldCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The set "[...]" that starts at glob[at] (the '['): whether `c` is in it,
// and where the glob goes on after it. A '[' without its ']' stands for
// itself (end == at + 1, matched as a byte).
struct SetMatch {
    bool matches = false;
    std::size_t end = 0;
};

// One byte of a set at glob[i], a backslash taking the next one as it is:
// the byte and where the set goes on.
std::pair<char, std::size_t> SetByte(std::string_view glob, std::size_t i) {
    if (glob[i] == '\\' && i + 1 < glob.size()) return {glob[i + 1], i + 2};
    return {glob[i], i + 1};
}

SetMatch MatchSet(std::string_view glob, std::size_t at, char c, bool foldCase) {
    std::size_t i = at + 1;
    const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
    if (negated) ++i;
    const auto within = [](char x, char low, char high) {
        const auto u = static_cast<unsigned char>(x);
        return u >= static_cast<unsigned char>(low) && u <= static_cast<unsigned char>(high);
    };
    bool matches = false;
    for (bool first = true; i < glob.size() && (first || glob[i] != ']'); first = false) {
        auto [low, next] = SetByte(glob, i);
        char high = low;
        if (next + 1 < glob.size() && glob[next] == '-' && glob[next + 1] != ']') {
            std::tie(high, next) = SetByte(glob, next + 1);
        }
        i = next;
        if (within(c, low, high) ||
            (foldCase && within(Folded(c, true), Folded(low, true), Folded(high, true)))) {
            matches = true;
        }
    }
    if (i >= glob.size()) return {c == '[', at + 1}; // no closing ']'
    return {c != '/' && matches != negated, i + 1};
}

// One part of a glob (no '/' in it, "**" a '*') against one folder or file
// name: the usual backtracking over the last '*'.
bool PartMatches(std::string_view glob, std::string_view name, bool foldCase) {
    std::size_t g = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == '*') {
            while (g < glob.size() && glob[g] == '*') ++g;
            starAt = g;
            resumeAt = n;
            continue;
        }
        if (g < glob.size()) {
            std::size_t next = g + 1;
            bool matches = false;
            if (glob[g] == '?') {
                matches = true;
            } else if (glob[g] == '[') {
                const SetMatch set = MatchSet(glob, g, name[n], foldCase);
                matches = set.matches;
                next = set.end;
            } else {
                char literal = glob[g];
                if (literal == '\\' && g + 1 < glob.size()) {
                    literal = glob[g + 1];
                    next = g + 2;
                }
                matches = Folded(literal, foldCase) == Folded(name[n], foldCase);
            }
            if (matches) {
                g = next;
                ++n;
                continue;
            }
        }
        if (starAt == std::string_view::npos) return false;
        g = starAt;
        n = ++resumeAt;
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

std::vector<std::string_view> Parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        text.remove_prefix(slash + 1);
    }
}

} // namespace

bool GlobMatches(std::string_view glob, std::string_view path, bool foldCase) {
    const std::vector<std::string_view> globParts = Parts(glob);
    const std::vector<std::string_view> pathParts = Parts(path);
    // matched[g][p]: glob parts from g on match path parts from p on.
    const std::size_t columns = pathParts.size() + 1;
    std::vector<char> matched((globParts.size() + 1) * columns, 0);
    const auto at = [&](std::size_t g, std::size_t p) -> char& { return matched[g * columns + p]; };
    at(globParts.size(), pathParts.size()) = 1;
    for (std::size_t g = globParts.size(); g-- > 0;) {
        for (std::size_t p = pathParts.size() + 1; p-- > 0;) {
            if (globParts[g] == "**") {
                // None of the path's parts, or one more of them; a last
                // "**" after a folder ("a/**") stands for what lies below
                // it, at least one part.
                const bool last = g + 1 == globParts.size() && g > 0;
                at(g, p) = last ? p < pathParts.size() : at(g + 1, p) || (p < pathParts.size() && at(g, p + 1));
            } else {
                at(g, p) = p < pathParts.size() && at(g + 1, p + 1) && PartMatches(globParts[g], pathParts[p], foldCase);
            }
        }
    }
    return at(0, 0) != 0;
}

} // namespace corvane::batch
