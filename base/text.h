#pragma once

// The text operations the scanners are written in: positions count from 1, a position of 0 means
// "not found", and a negative count or a start position below 1 is error 5. They work on views of
// 8-bit text (text mode reads form files as bytes) and of 16-bit text (spreadsheet cells), and the
// slicing operations return views into their argument, which must outlive the result.

#include "base/ascii.h"
#include "base/run_error.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor::base::text {

using Position = std::int64_t;

namespace detail {
[[noreturn]] void throwInvalidArgument();

template <class Char> constexpr Position length(std::basic_string_view<Char> s) {
    return static_cast<Position>(s.size());
}
} // namespace detail

// Where the first occurrence of `t` in `s` at or after `start` begins; 0 when there is none (always
// so for an empty `s`). An empty `t` is found at `start` itself while `start` lies within `s`.
template <class Char>
Position positionOf(std::basic_string_view<Char> s, std::basic_string_view<Char> t, Position start = 1) {
    if (start < 1)
        detail::throwInvalidArgument();
    if (s.empty() || start > detail::length(s))
        return 0;
    if (t.empty())
        return start;
    const auto found = s.find(t, static_cast<std::size_t>(start - 1));
    return found == std::basic_string_view<Char>::npos ? 0 : static_cast<Position>(found) + 1;
}

// Where the last occurrence of `t` in `s` begins; 0 when there is none.
template <class Char>
Position lastPositionOf(std::basic_string_view<Char> s, std::basic_string_view<Char> t) {
    if (s.empty())
        return 0;
    const auto found = s.rfind(t);
    return found == std::basic_string_view<Char>::npos ? 0 : static_cast<Position>(found) + 1;
}

// The first `n` characters of `s`; all of `s` when it is shorter.
template <class Char>
std::basic_string_view<Char> firstCharacters(std::basic_string_view<Char> s, Position n) {
    if (n < 0)
        detail::throwInvalidArgument();
    return s.substr(0, static_cast<std::size_t>(std::min(n, detail::length(s))));
}

// The last `n` characters of `s`; all of `s` when it is shorter.
template <class Char>
std::basic_string_view<Char> lastCharacters(std::basic_string_view<Char> s, Position n) {
    if (n < 0)
        detail::throwInvalidArgument();
    const Position count = std::min(n, detail::length(s));
    return s.substr(static_cast<std::size_t>(detail::length(s) - count));
}

// `n` characters of `s` from position `p`: fewer when `s` ends first, none when `p` lies past it.
template <class Char>
std::basic_string_view<Char> middle(std::basic_string_view<Char> s, Position p, Position n) {
    if (p < 1 || n < 0)
        detail::throwInvalidArgument();
    if (p > detail::length(s))
        return {};
    return s.substr(static_cast<std::size_t>(p - 1),
                    static_cast<std::size_t>(std::min(n, detail::length(s) - p + 1)));
}

// The rest of `s` from position `p`.
template <class Char>
std::basic_string_view<Char> charactersFrom(std::basic_string_view<Char> s, Position p) {
    if (p < 1)
        detail::throwInvalidArgument();
    if (p > detail::length(s))
        return {};
    return s.substr(static_cast<std::size_t>(p - 1));
}

// `s` without its leading and trailing spaces (character 32 only; tabs stay).
template <class Char> std::basic_string_view<Char> trimSpaces(std::basic_string_view<Char> s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && s[first] == Char(' '))
        ++first;
    while (last > first && s[last - 1] == Char(' '))
        --last;
    return s.substr(first, last - first);
}

// Writes `s` upper-cased (ASCII) into `out`, reusing its storage: for scanners that test every line.
template <class Char> void upperCaseInto(std::basic_string_view<Char> s, std::basic_string<Char>& out) {
    upperCaseAsciiInto(s, out);
}
inline void upperCaseInto(std::string_view s, std::string& out) {
    upperCaseInto<char>(s, out);
}
inline void upperCaseInto(std::u16string_view s, std::u16string& out) {
    upperCaseInto<char16_t>(s, out);
}

// `s` with the ASCII letters a-z upper-cased; every other character stays as it is.
template <class Char> std::basic_string<Char> upperCased(std::basic_string_view<Char> s) {
    return upperCasedAscii(s);
}

// Whether `s` holds `t` anywhere; the common test "position of t in s is not 0".
template <class Char> bool holds(std::basic_string_view<Char> s, std::basic_string_view<Char> t) {
    return s.find(t) != std::basic_string_view<Char>::npos;
}

// Overloads for owning strings and literals, so that callers need not spell the view type.
inline Position positionOf(std::string_view s, std::string_view t, Position start = 1) {
    return positionOf<char>(s, t, start);
}
inline Position positionOf(std::u16string_view s, std::u16string_view t, Position start = 1) {
    return positionOf<char16_t>(s, t, start);
}
inline Position lastPositionOf(std::string_view s, std::string_view t) {
    return lastPositionOf<char>(s, t);
}
inline Position lastPositionOf(std::u16string_view s, std::u16string_view t) {
    return lastPositionOf<char16_t>(s, t);
}
inline std::string_view firstCharacters(std::string_view s, Position n) {
    return firstCharacters<char>(s, n);
}
inline std::u16string_view firstCharacters(std::u16string_view s, Position n) {
    return firstCharacters<char16_t>(s, n);
}
inline std::string_view lastCharacters(std::string_view s, Position n) {
    return lastCharacters<char>(s, n);
}
inline std::u16string_view lastCharacters(std::u16string_view s, Position n) {
    return lastCharacters<char16_t>(s, n);
}
inline std::string_view middle(std::string_view s, Position p, Position n) {
    return middle<char>(s, p, n);
}
inline std::u16string_view middle(std::u16string_view s, Position p, Position n) {
    return middle<char16_t>(s, p, n);
}
inline std::string_view charactersFrom(std::string_view s, Position p) {
    return charactersFrom<char>(s, p);
}
inline std::u16string_view charactersFrom(std::u16string_view s, Position p) {
    return charactersFrom<char16_t>(s, p);
}
inline std::string_view trimSpaces(std::string_view s) {
    return trimSpaces<char>(s);
}
inline std::u16string_view trimSpaces(std::u16string_view s) {
    return trimSpaces<char16_t>(s);
}
inline std::string upperCased(std::string_view s) {
    return upperCased<char>(s);
}
inline std::u16string upperCased(std::u16string_view s) {
    return upperCased<char16_t>(s);
}
inline bool holds(std::string_view s, std::string_view t) {
    return holds<char>(s, t);
}
inline bool holds(std::u16string_view s, std::u16string_view t) {
    return holds<char16_t>(s, t);
}

// The length of `s` as a position count.
template <class Char> Position lengthOf(std::basic_string_view<Char> s) {
    return detail::length(s);
}
inline Position lengthOf(std::string_view s) {
    return detail::length(s);
}
inline Position lengthOf(std::u16string_view s) {
    return detail::length(s);
}

// `number` in decimal with a comma between each group of three digits: 4107 gives "4,107".
std::string withThousands(std::int64_t number);

} // namespace zelnor::base::text
