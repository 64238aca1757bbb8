// libsndfile's open is not safe to run on several threads at once: the
// error of a failed open is kept in one variable for the whole process, and
// the Ogg stream's serial number comes from an unguarded generator. Nor is
// the first write of an MP3 file, where LAME fills tables shared by every
// encoder of the process. Every such call, for reading and for writing, is
// taken under this one lock.
#pragma once

#include <mutex>

namespace corvane::convert {

std::mutex& SndfileLock();

} // namespace corvane::convert
