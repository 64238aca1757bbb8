#include "platform/file_size_limit.h"

#include <csignal>

namespace corvane::platform {

void FailWritesPastFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace corvane::platform
