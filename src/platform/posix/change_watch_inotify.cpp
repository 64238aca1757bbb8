#include "platform/change_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace corvane::platform {

namespace fs = std::filesystem;

struct ChangeWatch::State {
    int inotify = -1;
    int wake = -1;
    std::unordered_map<int, fs::path> folders; // watch descriptor -> folder
};

ChangeWatch::ChangeWatch(bool events) : state_(std::make_unique<State>()) {
    if (events) state_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ChangeWatch::~ChangeWatch() {
    if (state_->inotify >= 0) ::close(state_->inotify);
    if (state_->wake >= 0) ::close(state_->wake);
}

ChangeWatch::Added ChangeWatch::Add(const fs::path& folder) {
    if (state_->inotify < 0) return Added::Off;
    // A file counts once it is closed after writing or moved in; creations
    // and attribute changes (cp -p sets the time last) are named too.
    constexpr std::uint32_t mask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO |
                                   IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR;
    const int descriptor = ::inotify_add_watch(state_->inotify, folder.c_str(), mask);
    if (descriptor < 0) return errno == ENOSPC ? Added::Limit : Added::Failed;
    state_->folders[descriptor] = folder;
    return Added::Watching;
}

ChangeWatch::Changes ChangeWatch::Wait(std::chrono::milliseconds timeout) {
    Changes changes;
    pollfd waits[2] = {{state_->wake, POLLIN, 0}, {state_->inotify, POLLIN, 0}};
    const nfds_t count = state_->inotify >= 0 ? 2 : 1;
    const auto milliseconds = static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 0, 1'000'000'000));
    const int ready = ::poll(waits, count, milliseconds);
    if (ready <= 0) return changes; // timed out, or a signal: the caller looks at its flags
    if (waits[0].revents & POLLIN) {
        std::uint64_t value = 0;
        (void)!::read(state_->wake, &value, sizeof value);
        changes.woken = true;
    }
    if (count == 2 && (waits[1].revents & POLLIN)) {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(state_->inotify, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                if (event.mask & IN_Q_OVERFLOW) {
                    changes.overflow = true;
                    continue;
                }
                if (event.mask & IN_IGNORED) {
                    state_->folders.erase(event.wd);
                    continue;
                }
                const auto folder = state_->folders.find(event.wd);
                if (folder == state_->folders.end()) continue;
                changes.paths.push_back(event.len != 0 ? folder->second / std::string(name) : folder->second);
            }
        }
    }
    return changes;
}

void ChangeWatch::Wake() noexcept {
    const std::uint64_t one = 1;
    (void)!::write(state_->wake, &one, sizeof one);
}

} // namespace corvane::platform
