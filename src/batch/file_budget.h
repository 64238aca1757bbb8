// The files a run may hold open at once, shared among its jobs and the
// threads that put outputs in place: before a conversion opens anything it
// takes as many as it may hold at most, and it gives them back once they
// are closed. One that finds too few left waits for them, so that a run
// keeps within the process's limit however many jobs it has.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace corvane::batch {

class FileBudget {
public:
    // `files`: how many the run may hold; none for no limit.
    explicit FileBudget(std::optional<std::size_t> files) : limited_(files.has_value()), left_(files.value_or(0)),
                                                            total_(left_) {}
    FileBudget(const FileBudget&) = delete;
    FileBudget& operator=(const FileBudget&) = delete;

    // Files taken from the budget, given back when it goes.
    class Share {
    public:
        Share() = default;
        ~Share() { Return(); }
        Share(Share&& other) noexcept : budget_(other.budget_), count_(other.count_) { other.budget_ = nullptr; }
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        // Gives the files back now.
        void Return();
        // Hands `count` of its files (as many as it holds, when fewer) to a
        // share of their own.
        Share Split(std::size_t count);

    private:
        friend class FileBudget;
        Share(FileBudget* budget, std::size_t count) : budget_(budget), count_(count) {}
        FileBudget* budget_ = nullptr;
        std::size_t count_ = 0;
    };

    // Takes `count` files (all of the budget when it holds fewer), waiting
    // until they are free. Those who wait are served in the order they came,
    // so that one who needs many is not passed over by many who need few.
    Share Take(std::size_t count);

    bool Limited() const { return limited_; }
    // How many files the run may hold (only when Limited()).
    std::size_t Total() const { return total_; }

private:
    // One who waits for files, woken alone when it is first in line and
    // enough are free.
    struct Waiter {
        std::size_t count = 0;
        std::condition_variable turn;
    };

    void Give(std::size_t count);
    // Wakes the first in line when enough are free (under lock_).
    void WakeFirst();

    const bool limited_;
    std::mutex lock_;
    std::size_t left_;
    const std::size_t total_;
    std::deque<Waiter*> line_; // in the order they came
};

} // namespace corvane::batch
