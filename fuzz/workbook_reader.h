#pragma once
// A minimal reader of the text cells of a saved workbook, written apart from the engine's writers so
// that a save can be checked against what was put into the sheet: for .xls the compound file, the
// workbook stream's shared-string table (SST and its CONTINUE records) and the LABELSST cells; for
// .xlsx the zip container, xl/sharedStrings.xml and the first worksheet's cells. It reads nothing
// else, and it is strict: whatever a conforming reader could not take is an error.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zelnor::fuzz {

// (row, column), both counted from 1.
using CellTexts = std::map<std::pair<int, int>, std::u16string>;

struct MalformedWorkbook : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text cells of an Excel 97-2003 workbook's sheet; MalformedWorkbook when the file breaks a rule
// of the formats.
CellTexts readXlsTexts(std::string_view file);

// The text cells of an Office Open XML workbook's first sheet, as an XML reader hands them on:
// entities resolved, line ends normalised to LF, "_xHHHH_" escapes turned into their characters.
CellTexts readXlsxTexts(std::string_view file);

} // namespace zelnor::fuzz
