/*
 * Takes the creation time from the environment, or from the clock when no usable value is there.
 */
#include "workbook/creation_time.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace zelnor::workbook {

std::optional<std::time_t> fixedCreationTime() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr)
        return std::nullopt;
    const char* end = epoch + std::strlen(epoch);
    std::time_t seconds = 0;
    const auto [stop, error] = std::from_chars(epoch, end, seconds);
    // Parsing stops at the first non-digit, so "86400s" leaves `stop` before `end` and is refused;
    // a number too large for time_t sets `error`.
    if (error != std::errc() || stop != end || seconds <= 0)
        return std::nullopt;
    return seconds;
}

std::time_t creationTime() {
    return fixedCreationTime().value_or(std::time(nullptr));
}

} // namespace zelnor::workbook
