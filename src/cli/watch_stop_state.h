// What the stops of a watch keep on every system: the flag and the call
// that wakes the watch at the first stop.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

namespace corvane::cli {

inline constexpr std::string_view kWatchStoppingText =
    "corvane2wav watch: stopping: the files under way are being finished, no new one is started; "
    "stop again to abort\n";

struct WatchStopState {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::function<void()> wake;

    // Wakes at once when the stop has already come.
    void SetWake(std::function<void()> call) {
        const std::lock_guard guard(lock);
        wake = std::move(call);
        if (wake && stop.load()) wake();
    }
    void Wake() {
        const std::lock_guard guard(lock);
        if (wake) wake();
    }
};

} // namespace corvane::cli
