#pragma once

#include <atomic>

#include "cli/options.h"

namespace corvane::cli {

// `corvane2wav list [options] SOURCE [TARGET]`: the files a run over SOURCE
// takes, in its order, one path relative to SOURCE a line (or NUL-ended).
// Exit status 0 when listed, 1 when a folder could not be listed, the
// listing was stopped or could not be written, 2 on bad usage or an
// unreadable SOURCE.
int RunList(const ListOptions& options, const std::atomic<bool>& stopRequested);

} // namespace corvane::cli
