// What the command line's --exclude, --exclude-from and --min-age make of
// a run: the batch layer's PassOver.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "batch/pass_over.h"
#include "cli/options.h"

namespace corvane::cli {

// The rules of `options` for a run over `source`, the settle time counted
// back from `runStart`; or why an exclude list cannot be read (bad usage).
// "-" reads the list from standard input.
std::variant<batch::PassOver, std::string> PassOverOf(const ConvertOptions& options,
                                                      const std::filesystem::path& source,
                                                      std::filesystem::file_time_type runStart);

} // namespace corvane::cli
