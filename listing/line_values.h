#pragma once
// How the text listing scanners take a value out of a property line: name, spaces, "=", three
// spaces, the value. Positions count from 1; a count that comes out negative is error 5.
#include "base/text.h"

#include <string_view>

namespace zelnor::listing {

// Everything after the first "=" and the three characters that follow it: the last L - e - 3
// characters of the line, with e the position of "=" (0 when there is none) and L its length.
inline std::string_view valueOf(std::string_view line) {
    const auto equals = base::text::positionOf(line, "=");
    return base::text::lastCharacters(line, base::text::lengthOf(line) - equals - 3);
}

// A value without its first and its last character, which for a quoted value are its quotes.
inline std::string_view unquoted(std::string_view value) {
    return base::text::middle(value, 2, base::text::lengthOf(value) - 2);
}

} // namespace zelnor::listing
