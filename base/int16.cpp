#include "base/int16.h"

#include "base/run_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zelnor::base {

Int16 toInt16(std::int64_t value) {
    if (value < std::numeric_limits<Int16>::min() || value > std::numeric_limits<Int16>::max())
        throw RunError(ErrorNumber::Overflow);
    return static_cast<Int16>(value);
}

void addTo(Int16& value, std::int64_t by) {
    value = toInt16(static_cast<std::int64_t>(value) + by);
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `number` (digits, an optional fraction and exponent, no sign) that from_chars finds out
// of range lies below the smallest double rather than above the largest: its first significant
// digit stands at a negative decimal place. The runtime reads such a number as 0.
bool underflows(std::string_view number) {
    std::int64_t place = 0; // the decimal place of the first significant digit, 1 for the ones
    bool significant = false;
    bool fraction = false;
    std::size_t i = 0;
    for (; i < number.size() && (isDigit(number[i]) || number[i] == '.'); ++i) {
        if (number[i] == '.') {
            fraction = true;
        } else if (!significant && number[i] != '0') {
            significant = true;
            place += fraction ? 0 : 1;
        } else if (significant && !fraction) {
            ++place;
        } else if (!significant && fraction) {
            --place;
        }
    }
    if (!significant)
        return true;
    std::int64_t exponent = 0;
    if (i < number.size()) {
        const bool negative = i + 1 < number.size() && number[i + 1] == '-';
        for (std::size_t j = i + 1; j < number.size(); ++j)
            if (isDigit(number[j]))
                exponent = std::min<std::int64_t>(exponent * 10 + (number[j] - '0'), 1'000'000'000);
        exponent = negative ? -exponent : exponent;
    }
    return place + exponent <= 0;
}

// Checks the number grammar by hand (std::from_chars alone accepts forms such as "inf" and "nan"
// and no leading "+"), then lets from_chars do the exact, locale-free conversion.
bool parseNumber(std::string_view text, double& value) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    std::string_view s = text.substr(first, last - first);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        std::size_t exponentDigits = 0;
        while (j < s.size() && isDigit(s[j]))
            ++j, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
        i = j;
    }
    if (i != s.size())
        return false;
    double magnitude = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = underflows(s) ? 0.0 : std::numeric_limits<double>::infinity();
    else if (result.ec != std::errc() || result.ptr != s.data() + s.size())
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// Characters outside ASCII can be no part of a number; they become a character that fails the
// grammar.
std::string narrow(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char16_t c : text)
        result.push_back(c < 0x80 ? static_cast<char>(c) : '\x01');
    return result;
}

} // namespace

bool parseDecimal(std::string_view text, double& value) {
    return parseNumber(text, value);
}
bool parseDecimal(std::u16string_view text, double& value) {
    return parseNumber(narrow(text), value);
}

Int16 parseInt16(std::string_view text) {
    double value = 0;
    if (!parseNumber(text, value))
        throw RunError(ErrorNumber::TypeMismatch);
    if (!(value >= -32768.5 && value < 32767.5))
        throw RunError(ErrorNumber::Overflow);
    // nearbyint rounds half to even in the default rounding mode.
    return toInt16(static_cast<std::int64_t>(std::nearbyint(value)));
}

Int16 parseInt16(std::u16string_view text) {
    return parseInt16(narrow(text));
}

} // namespace zelnor::base
