// Limits of the test process (POSIX only), set for as long as the object
// lives: a full disk (the file-size limit) or few files to open.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>

namespace corvane::testing {

// A soft limit of the process: the file size (writes past it fail, the
// signal they would raise ignored) or the open files (RLIMIT_NOFILE).
class SoftLimit {
public:
    using Resource = decltype(RLIMIT_NOFILE);
    SoftLimit(Resource resource, rlim_t value) : resource_(resource) {
        if (resource_ == RLIMIT_FSIZE) previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(resource_, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = value;
        setrlimit(resource_, &limit);
    }
    ~SoftLimit() {
        setrlimit(resource_, &saved_);
        if (resource_ == RLIMIT_FSIZE) std::signal(SIGXFSZ, previousHandler_);
    }
    SoftLimit(const SoftLimit&) = delete;
    SoftLimit& operator=(const SoftLimit&) = delete;

private:
    Resource resource_;
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// A full disk, as the file-size limit makes it: a write past `bytes` fails
// instead of ending the process.
class FileSizeLimit : public SoftLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : SoftLimit(RLIMIT_FSIZE, bytes) {}
};

} // namespace corvane::testing
#endif
