// The salts of temporary file names: unpredictable enough that writers
// running at once (other threads, other processes, other machines sharing
// the folder) rarely pick the same name, and cheap enough to take one per
// output. A clash is no fault: the file is created exclusively, so the
// loser only tries another salt.
#pragma once

#include <cstdint>

namespace corvane::convert {

// The next salt of the calling thread. Each thread seeds its own sequence
// once, from the system's entropy source mixed with the process id, the
// thread and the clock; every later salt is a step of that sequence (no
// system call, no lock, nothing shared between threads).
std::uint32_t NextTemporarySalt();

} // namespace corvane::convert
