#pragma once
// Makes chosen allocations fail, to show what a lack of memory does. Its source replaces the global
// operator new and delete, so it is compiled into the test programs that use it, never into the
// support library every test program links.
#include <cstddef>
#include <limits>

namespace zelnor::test {

// While it lives, every allocation through operator new of at least `from` and less than `below`
// bytes throws std::bad_alloc: on every thread, or with `otherThreadsOnly` on all but the thread
// that made it. One at a time.
class FailingAllocations {
public:
    FailingAllocations(std::size_t from, std::size_t below = std::numeric_limits<std::size_t>::max(),
                       bool otherThreadsOnly = false);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace zelnor::test
