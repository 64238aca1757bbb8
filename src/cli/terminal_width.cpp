#include "cli/terminal_width.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace corvane::cli {

std::optional<std::size_t> ColumnsVariable() {
    const char* columns = std::getenv("COLUMNS");
    if (columns == nullptr || *columns == '\0') return std::nullopt;
    std::size_t value = 0;
    const char* end = columns + std::strlen(columns);
    const auto [stop, error] = std::from_chars(columns, end, value);
    if (error == std::errc{} && stop == end && value > 0) return value;
    return std::nullopt;
}

} // namespace corvane::cli
