#pragma once

#include <atomic>

#include "cli/options.h"

namespace corvane::cli {

// `corvane2wav scan [options] SOURCE`: the inventory of a folder tree (or of
// one file, or of the paths of --files-from), read from the headers alone.
// Exit status 0 when every candidate was scanned, 1 when the scan was
// stopped, a folder or listed path was refused or the report could not be
// written, 2 on an unreadable SOURCE or LIST.
int RunScan(const ScanOptions& options, const std::atomic<bool>& stopRequested);

} // namespace corvane::cli
