#pragma once
// The number of the run error that an action ends with, for tables of failing cases.
#include "base/run_error.h"

#include <functional>

namespace zelnor::test {

// The number of the base::RunError that `action` throws, 0 when it throws none; any other exception
// passes through.
inline int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const base::RunError& error) {
        return error.number();
    }
    return 0;
}

} // namespace zelnor::test
