/*
 * Replaces the global operator new and delete with versions over malloc and free that first test
 * the requested size against a window of failing sizes. The window lives in atomics shared by all
 * threads; constructing a FailingAllocations sets it and destroying it empties it.
 */
#include "tests/support/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> failFrom{kNever};
std::atomic<std::size_t> failBelow{kNever};
std::atomic<bool> otherThreadsOnly{false};
thread_local bool spared = false;

bool fails(std::size_t size) noexcept {
    if (spared && otherThreadsOnly.load(std::memory_order_relaxed))
        return false;
    return size >= failFrom.load(std::memory_order_relaxed) &&
           size < failBelow.load(std::memory_order_relaxed);
}

} // namespace

namespace zelnor::test {

FailingAllocations::FailingAllocations(std::size_t from, std::size_t below, bool onOtherThreadsOnly) {
    spared = onOtherThreadsOnly;
    otherThreadsOnly = onOtherThreadsOnly;
    failBelow = below;
    failFrom = from;
}

FailingAllocations::~FailingAllocations() {
    // No size is at least kNever and also below failBelow, so this store alone ends the failures.
    failFrom = kNever;
    spared = false;
}

} // namespace zelnor::test

void* operator new(std::size_t size) {
    if (fails(size))
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for a lack of memory, so an empty request takes
    // one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
