#include "convert/sndfile_lock.h"

namespace corvane::convert {

std::mutex& SndfileLock() {
    static std::mutex lock;
    return lock;
}

} // namespace corvane::convert
