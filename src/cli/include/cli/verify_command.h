#pragma once

#include <atomic>

#include "cli/options.h"

namespace corvane::cli {

// `corvane2wav verify [options] MANIFEST...`: reads again every recording
// and output that the manifests name and tells, per recording, whether they
// are as the run recorded them: ok, changed (source, output) or missing
// (source, output). A recording named in several manifest lines is checked
// against the last of them (manifests in the order given). Each file is read
// once, `jobs` at a time. Exit status 0 when everything is as recorded, 1
// when something is not or the check was stopped, 2 on bad usage or a
// manifest that cannot be read.
int RunVerify(const VerifyOptions& options, const std::atomic<bool>& stopRequested);

} // namespace corvane::cli
