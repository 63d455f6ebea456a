#pragma once
// The heading row of the export's worksheet: written at the top, and again at the top of every
// printed page that follows when the heading is to stand on each page.
#include "base/int16.h"
#include "workbook/worksheet.h"

#include <array>
#include <cstdint>
#include <string>

namespace zelnor::sheet {

// How a heading row looks: bold or not, and the six column widths as the width boxes' texts, column
// 1 to 6, handed to the worksheet exactly as typed.
struct HeadingStyle {
    bool bold = true;
    std::array<std::u16string, 6> columnWidths;
};

// Writes the six heading texts into `row` and sets the six column widths, in the order heading 1,
// width 1, heading 2, width 2 ... A bold style makes the whole row bold; otherwise no font is
// touched. A width the worksheet rejects ends it there (error 1004), with what came before it left
// in place.
void WriteHeading(workbook::Worksheet& sheet, base::Int16 row, const HeadingStyle& style);

// The row at whose top the `page`-th horizontal page break lies (from 1), or 0 when the worksheet has
// none at all. `page` is not compared with the count: one past the last break is error 9.
base::Int16 GetPageBreakRow(const workbook::Worksheet& sheet, base::Int16 page);

// How far RepeatHeadings got.
struct RepeatedHeadings {
    // The row of the last heading it wrote (1, the first heading's, when it wrote none).
    std::int32_t lastHeadingRow = 1;
    // Whether it ended because a heading would have pushed a row past the sheet's last, so that the
    // pages below lastHeadingRow's have none.
    bool sheetFull = false;
};

// Inserts a heading row at the top of every page after the first: at each break row, reading the
// breaks afresh after every insertion, so that breaks the insertions move or add are visited too.
// Each inserted heading row gets a page break of its own, so that it begins its page even where the
// page before has room for it (though not for the row that began the next page). It ends at its
// first error without passing it on; the headings written until then stay, and the result tells
// whether the sheet ran out of rows.
RepeatedHeadings RepeatHeadings(workbook::Worksheet& sheet, const HeadingStyle& style) noexcept;

} // namespace zelnor::sheet
