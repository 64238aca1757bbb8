// The lines of a program's output, and those of a --json run as JSON values.
#pragma once

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

// The lines of `text`, without their line ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each line of `text` read as one JSON value (a --json run's output).
inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> values;
    for (const std::string& line : LinesOf(text)) values.push_back(nlohmann::json::parse(line));
    return values;
}

} // namespace corvane::testing
