#include "platform/open_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// The files open now whose numbers lie below `limit` (the limit is one on
// the numbers: one open above it takes no room under it): the entries of
// /proc/self/fd (Linux) but for the listing's own, or else each number
// asked in turn.
std::size_t OpenFileCount(rlim_t limit) {
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        std::size_t count = 0;
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const unsigned long long number = std::strtoull(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0') continue; // "." and ".."
            if (number < limit && number != static_cast<unsigned long long>(own)) ++count;
        }
        ::closedir(dir);
        return count;
    }
    // No room left even for the listing: every number is taken.
    if (errno == EMFILE) return static_cast<std::size_t>(limit);
    std::size_t count = 0;
    for (rlim_t fd = 0; fd < std::min<rlim_t>(limit, rlim_t{1} << 16); ++fd) {
        if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++count;
    }
    return count;
}

} // namespace

void RaiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
#ifdef OPEN_MAX
    // Some systems (macOS) report no hard limit but refuse more than this.
    if (raised.rlim_cur == RLIM_INFINITY) raised.rlim_cur = OPEN_MAX;
#endif
    // Should the system refuse, the run keeps within the limit it has.
    ::setrlimit(RLIMIT_NOFILE, &raised);
}

std::optional<std::size_t> FreeFileSlots() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::size_t open = OpenFileCount(limit.rlim_cur);
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    return most > open ? most - open : 0;
}

} // namespace corvane::platform
