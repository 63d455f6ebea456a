#pragma once

// Checked 16-bit integers: counters, record numbers, column numbers and worksheet rows are 16-bit,
// and passing -32768..32767 is an overflow (error 6), never a wrap-around.

#include <cstdint>
#include <string_view>

namespace zelnor::base {

using Int16 = std::int16_t;

// `value` as a 16-bit integer; error 6 outside -32768..32767.
Int16 toInt16(std::int64_t value);

// `value` + `by`, checked; the variable is unchanged when the sum does not fit.
void addTo(Int16& value, std::int64_t by);
inline void increment(Int16& value) {
    addTo(value, 1);
}
inline void decrement(Int16& value) {
    addTo(value, -1);
}

// Converts a number written as text to a 16-bit integer, as the classic runtime's conversion does:
// spaces around it, a sign, digits with an optional "." fraction and an optional exponent. A
// fraction is rounded half to even (2.5 gives 2, 3.5 gives 4). Text that is no number, the empty
// text included, is error 13; a number outside the 16-bit range is error 6.
Int16 parseInt16(std::string_view text);
Int16 parseInt16(std::u16string_view text);

// Parses a decimal number ("." as separator, whatever the locale) with the same grammar as
// parseInt16; returns false when the text is no number.
bool parseDecimal(std::string_view text, double& value);
bool parseDecimal(std::u16string_view text, double& value);

} // namespace zelnor::base
