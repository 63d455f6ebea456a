#include "sheet/heading_rows.h"

#include "base/run_error.h"

#include <new>
#include <string_view>

namespace zelnor::sheet {

using workbook::Worksheet;

namespace {

constexpr std::array<std::u16string_view, 6> kHeadingTexts{
    u"Legend", u"Form Name", u"Control Name", u"Control Caption", u"Control Index", u"Tool Tip Text"};

} // namespace

void WriteHeading(Worksheet& sheet, base::Int16 row, const HeadingStyle& style) {
    if (style.bold)
        sheet.setRowBold(row, true);
    for (std::size_t index = 0; index < kHeadingTexts.size(); ++index) {
        const auto column = static_cast<std::int32_t>(index + 1);
        sheet.setCellText(row, column, std::u16string(kHeadingTexts[index]));
        sheet.setColumnWidth(column, style.columnWidths[index]);
    }
}

base::Int16 GetPageBreakRow(const Worksheet& sheet, base::Int16 page) {
    // Whether the count is above 0, asked without paginating the whole sheet: RepeatHeadings asks
    // after every heading it inserts.
    if (sheet.hasPageBreaks())
        return sheet.pageBreakRow(page);
    return 0;
}

RepeatedHeadings RepeatHeadings(Worksheet& sheet, const HeadingStyle& style) noexcept {
    RepeatedHeadings repeated;
    bool inserting = false;
    try {
        base::Int16 page = 1;
        for (;;) {
            const base::Int16 row = GetPageBreakRow(sheet, page);
            if (row == 0)
                return repeated;
            base::increment(page);
            // The break row is the first row of the page it starts: the heading goes in there, so
            // that it stands above that page's data.
            inserting = true;
            sheet.insertRow(row);
            inserting = false;
            WriteHeading(sheet, row, style);
            // A page that had no room for the row that began the next one may still have room for
            // the shorter heading, which would then end that page instead of beginning the next:
            // the heading's row gets a break of its own.
            sheet.addPageBreak(row);
            repeated.lastHeadingRow = row;
        }
    } catch (const base::RunError& error) {
        // The loop's normal end: asking for the break after the last one fails. An insertion that
        // overflows means the sheet is full.
        repeated.sheetFull = inserting && error.errorNumber() == base::ErrorNumber::Overflow;
    } catch (const std::bad_alloc&) {
    }
    return repeated;
}

} // namespace zelnor::sheet
