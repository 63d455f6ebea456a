#pragma once
// The texts the text listing's line scanner looks for in every form-file line, found in one pass
// over the line's bytes.
#include <string_view>

namespace zelnor::listing {

// The texts, each found anywhere in the line and in any letter case (ASCII upper-casing).
enum LineMarker : unsigned {
    kBlockStart = 1u << 0,  // "BEGIN "
    kIndex = 1u << 1,       // " INDEX"
    kCaption = 1u << 2,     // " CAPTION"
    kToolTip = 1u << 3,     // " TOOLTIPTEXT"
    kColumnCount = 1u << 4, // " MAXCOLS" or " NUMBERCOLUMNS"
    kBlockEnd = 1u << 5,    // " END "
};

// Which markers the line holds: the same as upper-casing the line and searching it once for each
// text (markersByPlainRule), in a fraction of the time. Sixteen bytes at a time where the machine
// compares that many at once, else eight.
unsigned markersOf(std::string_view line);

// The same, eight bytes at a time as one 64-bit word, on any machine.
unsigned markersOfByWords(std::string_view line);

// The rule itself: the line upper-cased, then searched for each text. For tests and fuzzing.
unsigned markersByPlainRule(std::string_view line);

} // namespace zelnor::listing
