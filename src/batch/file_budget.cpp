/*
 * Counts free files under one lock and keeps waiters in a queue: Take joins it when files are
 * short or others already wait, and Give wakes the front waiter once its whole request fits.
 */
#include "file_budget.h"

#include <algorithm>
#include <utility>

namespace corvane::batch {

FileBudget::Share& FileBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        Return();
        budget_ = std::exchange(other.budget_, nullptr);
        count_ = other.count_;
    }
    return *this;
}

void FileBudget::Share::Return() {
    if (budget_ == nullptr) return;
    // Clearing budget_ first makes a second Return, or the destructor after it, do nothing.
    std::exchange(budget_, nullptr)->Give(count_);
}

FileBudget::Share FileBudget::Share::Split(std::size_t count) {
    if (budget_ == nullptr) return {};
    count = std::min(count, count_);
    count_ -= count;
    return Share(budget_, count);
}

FileBudget::Share FileBudget::Take(std::size_t count) {
    if (!limited_) return {};
    // Without this cap, a request above total_ would wait forever and hold up the line behind it.
    count = std::min(count, total_);
    std::unique_lock lock(lock_);
    if (line_.empty() && left_ >= count) {
        left_ -= count;
        return Share(this, count);
    }
    Waiter waiter{count, {}};
    line_.push_back(&waiter);
    waiter.turn.wait(lock, [&] { return line_.front() == &waiter && left_ >= count; });
    line_.pop_front();
    left_ -= count;
    // The next in line may find enough too.
    WakeFirst();
    return Share(this, count);
}

void FileBudget::Give(std::size_t count) {
    std::lock_guard lock(lock_);
    left_ += count;
    WakeFirst();
}

void FileBudget::WakeFirst() {
    if (!line_.empty() && left_ >= line_.front()->count) line_.front()->turn.notify_one();
}

} // namespace corvane::batch
