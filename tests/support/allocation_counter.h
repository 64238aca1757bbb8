// Counts every global allocation of the program that includes this header.
// Include it in exactly one source file of a test or benchmark executable:
// it replaces the global allocation functions with counting ones.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace corvane::testing {

inline std::atomic<long> allocationCount{0};

// The number of allocations made so far.
inline long AllocationCount() { return allocationCount.load(std::memory_order_relaxed); }

} // namespace corvane::testing

// Every form allocates from malloc, so every delete can free (GCC pairs
// malloc/free with new/delete by name and would warn where the pairing is
// intended). The nothrow form is replaced too, or AddressSanitizer's own would
// be paired with the free below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    corvane::testing::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    corvane::testing::allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
