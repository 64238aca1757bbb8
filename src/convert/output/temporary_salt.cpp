#include "temporary_salt.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace corvane::convert {

namespace {

// splitmix64: a bijection of the counter with every output bit depending
// on every input bit, so consecutive salts look unrelated.
constexpr std::uint64_t Mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t ProcessId() {
#if defined(_WIN32)
    return static_cast<std::uint64_t>(::_getpid());
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

// One thread's sequence of salts.
class SaltSequence {
public:
    SaltSequence() {
        std::random_device entropy;
        const std::uint64_t drawn = (static_cast<std::uint64_t>(entropy()) << 32) | entropy();
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto thread = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        state_ = Mix(drawn ^ Mix(ProcessId() ^ Mix(thread ^ Mix(now))));
    }
    std::uint32_t Next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        return static_cast<std::uint32_t>(Mix(state_) >> 32);
    }

private:
    std::uint64_t state_ = 0;
};

} // namespace

std::uint32_t NextTemporarySalt() {
    // Each thread's own: nothing here is shared between threads.
    thread_local SaltSequence sequence;
    return sequence.Next();
}

} // namespace corvane::convert
