// A limit on the size of the files the process writes (ulimit -f).
#pragma once

namespace corvane::platform {

// Makes a write past the process's file-size limit fail with its error
// (EFBIG, "File too large"), as a full disk does, instead of ending the
// process with SIGXFSZ: the file under way then fails alone, its temporary
// output is removed and the run's report is still written. Called once,
// first thing. Nothing happens on Windows, which has no such limit.
void FailWritesPastFileSizeLimit();

} // namespace corvane::platform
