#pragma once
// The creation time both workbook formats record in their document properties.
#include <ctime>
#include <optional>

namespace zelnor::workbook {

// The time SOURCE_DATE_EPOCH fixes (seconds since 1970, the reproducible-builds convention), so
// that the same sheet gives the same bytes; nothing when it is unset or no such positive number.
std::optional<std::time_t> fixedCreationTime();

// fixedCreationTime() when set, the current time otherwise.
std::time_t creationTime();

} // namespace zelnor::workbook
