/*
 * Throws the one error the text templates share for bad arguments, and groups a number's decimal
 * digits.
 */
#include "base/text.h"

namespace zelnor::base::text::detail {

void throwInvalidArgument() {
    throw RunError(ErrorNumber::InvalidProcedureCall);
}

} // namespace zelnor::base::text::detail

namespace zelnor::base::text {

std::string withThousands(std::int64_t number) {
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string grouped = number < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 1234567 gets commas at i = 1 (six left) and i = 4
        // (three left); `i > 0` keeps 123 from becoming ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace zelnor::base::text
