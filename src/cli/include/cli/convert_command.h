#pragma once

#include <atomic>
#include <functional>

#include "batch/run_types.h"

#include "cli/options.h"

namespace corvane::cli {

// `corvane2wav [options] SOURCE TARGET`: converts a folder tree (or one
// recording). Exit status 0 when every candidate converted, 1 when any
// failed, the run was stopped or the report could not be written, 2 on an
// unreadable SOURCE or LIST or a TARGET that cannot be made.
// `alsoFinished`, when given, sees each candidate's result too (the
// catch-up of a watch).
int RunConvert(const ConvertOptions& options, const std::atomic<bool>& stopRequested,
               const std::function<void(const batch::Candidate&, const batch::JobResult&)>& alsoFinished = {});

} // namespace corvane::cli
