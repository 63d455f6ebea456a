#pragma once
// The worksheet of the workbook engine: the cells, rows and columns a spreadsheet run writes, kept in
// memory, with the operations the export relies on and the pagination that decides the printed
// pages. Rows and columns count from 1 and are 16-bit: a row or column above 32767 is error 6, one
// below 1 is error 1004. A worksheet has kMaxColumns columns (what an Excel 97-2003 file holds): a
// column between kMaxColumns and 32767 is error 1004 too.
#include "base/int16.h"
#include "workbook/font_metrics.h"
#include "workbook/gap_buffer.h"
#include "workbook/page_setup.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zelnor::workbook {

// What a cell holds: nothing, a text (always text, never a formula) or a number.
using CellValue = std::variant<std::monostate, std::u16string, double>;

inline constexpr std::int32_t kMaxRows = 32767;
inline constexpr std::int32_t kMaxColumns = 256;
// The longest text a cell holds, in UTF-16 code units.
inline constexpr std::size_t kMaxCellTextLength = 32767;

class Worksheet {
public:
    Worksheet();

    // ---- The operations a spreadsheet run calls ----

    // "PageSetup" "Orientation": portrait or landscape; a value outside the enumeration is error 1004.
    void setOrientation(page_setup::Orientation orientation);
    // "Columns" "WrapText": wrapped text in every column.
    void setWrapText(bool wrap);
    // The format the sheet will be saved in, which the row heights are estimated for (Excel
    // 97-2003 until set).
    void setFileFormat(page_setup::FileFormat format);
    // The workbook's title in its document properties (written into Excel 97-2003 files); none
    // until set.
    void setTitle(std::u16string title) { m_title = std::move(title); }
    // "Columns"(column) "ColumnWidth" from a width box's text: a decimal number with "." as the
    // separator, whatever the locale, from 0 to 255. Any other text is error 1004 "Unable to set the
    // ColumnWidth property of column 6 to "abc"" (naming the column and the text), and nothing
    // changes.
    void setColumnWidth(std::int32_t column, std::u16string_view widthText);
    // "Cells"(row, column) "Value" set. A text longer than kMaxCellTextLength, or a number that is
    // not finite, is error 1004 and leaves the cell as it was.
    void setCellText(std::int32_t row, std::int32_t column, std::u16string&& text);
    // The same for a text the caller keeps: one too long is refused before it is copied.
    void setCellText(std::int32_t row, std::int32_t column, const std::u16string& text);
    void setCellNumber(std::int32_t row, std::int32_t column, double number);
    // "Cells"(row, column) "Value" get: a cell never written holds std::monostate, which the callers
    // compare equal to the empty text.
    CellValue cellValue(std::int32_t row, std::int32_t column) const;
    // The cell's value as text: a never-written cell gives the empty text, a number its shortest
    // decimal form ("3", "2.5").
    std::u16string cellText(std::int32_t row, std::int32_t column) const;
    // "Rows"(row) "Font" "Bold".
    void setRowBold(std::int32_t row, bool bold);
    // "Rows"(row) "Insert": a blank row at `row`, the rows from there on moving down by one; error 6
    // when a written row would move past 32767.
    void insertRow(std::int32_t row);
    // "HPageBreaks" "Count": the number of horizontal page breaks of the printed sheet.
    base::Int16 pageBreakCount() const;
    // "HPageBreaks"(n) "Location" "Row": the row at whose top the n-th break (from 1) lies; an n
    // past the last break, or below 1, is error 9.
    base::Int16 pageBreakRow(std::int32_t n) const;
    // Whether the printed sheet has a horizontal page break: "HPageBreaks" "Count" above 0, without
    // paginating past the first page.
    bool hasPageBreaks() const;
    // "HPageBreaks" "Add": `row` begins a printed page, whatever room the page before has left. The
    // break moves with its row when rows are inserted above it.
    void addPageBreak(std::int32_t row);

    // ---- What the file writers read ----

    page_setup::Orientation orientation() const noexcept { return m_orientation; }
    bool wrapText() const noexcept { return m_wrapText; }
    page_setup::FileFormat fileFormat() const noexcept { return m_fileFormat; }
    const std::u16string& title() const noexcept { return m_title; }
    // The highest row that holds a value or is bold, and the highest column that holds a value or
    // had its width set (0 for an empty sheet).
    std::int32_t lastRow() const noexcept;
    std::int32_t lastColumn() const noexcept;
    // The width of `column` in characters of the default font; kDefaultColumnWidth when never set.
    double columnWidth(std::int32_t column) const;
    // Whether `column` had its width set (writers store widths only for those).
    bool hasColumnWidth(std::int32_t column) const;
    bool rowBold(std::int32_t row) const;
    // The explicit height of `row` in points: for one line defaultFontLinePoints of the file
    // format when the default font draws all its texts, else kLinePoints; for more lines, what its
    // tallest wrapped cell needs: a first line (firstWrappedLinePoints for the default font's text,
    // else kLinePoints) and the line spacing of that cell's font for each further line.
    double rowHeightPoints(std::int32_t row) const;
    // The pinned fonts that a row height estimated so far needed and that could not be read, in the
    // fallback order: those heights were estimated by character count.
    std::vector<font_metrics::PinnedFont> unreadableFontsNeeded() const;
    // The rows at whose top a manual page break is written, ascending: the same as pageBreakRow(1..n).
    std::vector<std::int32_t> pageBreakRows() const;
    // The print area is columns 1 to lastColumn() of rows 1 to lastRow(), printed one page wide (any
    // number of pages tall): the scale its pages print at, 1 when the columns fit, in both formats
    // fixedScalePercent(). The page breaks are those of pages at this scale. An .xls is fitted to
    // the page width, and readers work the scale out (LibreOffice arrives at this one, gnumeric's
    // wider columns at a smaller one); an .xlsx is written with the fixed scale, so that every
    // reader prints it at the scale its breaks were made for.
    double printScale() const;
    // The whole percent the sheet prints at (see pagination::fixedScalePercent).
    int fixedScalePercent() const;

private:
    struct Row {
        std::vector<CellValue> cells; // index = column - 1; the last one always holds a value
        bool bold = false;
        mutable double heightPoints = 0; // 0 until estimated
        bool empty() const noexcept { return cells.empty() && !bold; }
    };
    Row& rowForWriting(std::int32_t row, std::int32_t column);
    // The printed width of the print area's columns, in points and in stored characters.
    struct PrintedWidth {
        double points = 0;
        double storedCharacters = 0;
    };
    PrintedWidth printedWidth() const;
    // Stores a checked value: the one body both setters share.
    void storeCell(std::int32_t row, std::int32_t column, CellValue value);
    void forgetRowHeights();
    void changedFrom(std::int32_t row) noexcept { m_changedFrom = std::min(m_changedFrom, row); }
    void cellsChanged(std::int32_t row);
    void heightsChangedFrom(std::int32_t row) noexcept;
    double heightSum(std::size_t rows) const;
    const std::vector<std::int32_t>& breaks(std::size_t wanted) const;

    // (Implementation detail of the engine; the writers use only the accessors above.)
    GapBuffer<Row> m_rows;                             // index = row - 1
    std::vector<std::optional<double>> m_columnWidths; // index = column - 1
    page_setup::Orientation m_orientation = page_setup::Orientation::Portrait;
    bool m_wrapText = false;
    page_setup::FileFormat m_fileFormat = page_setup::FileFormat::Excel97;
    std::u16string m_title;
    std::vector<std::int32_t> m_pageStarts; // rows given a break of their own, ascending
    // The pagination is redone only from the first row a change can move, m_changedFrom (past
    // kMaxRows when nothing changed): the breaks above it still hold. It goes only as far as a
    // question needs: m_breaks holds the breaks found so far, all of them once m_breaksComplete. So
    // a question about the next break after a change costs a page, not the rest of the sheet.
    // m_heightSums[k] is the total height of rows 1 to k, for the rows summed so far; a change drops
    // the sums from its row on, and they are added up again as the pagination reaches them.
    mutable std::vector<double> m_heightSums{0.0};
    mutable std::vector<std::int32_t> m_breaks;
    mutable bool m_breaksComplete = false;
    mutable double m_breaksScale = 1.0; // the print scale m_breaks were found at
    mutable std::int32_t m_changedFrom = 1;
    mutable std::array<bool, font_metrics::kPinnedFontCount> m_unreadableFontsNeeded{};
    std::int32_t m_cellColumns = 0; // the highest column any row holds a cell in
};

} // namespace zelnor::workbook
