#include "workbook/worksheet.h"

#include "base/int16.h"
#include "base/run_error.h"
#include "base/run_feedback.h"
#include "base/unicode.h"
#include "workbook/font_metrics.h"
#include "workbook/pagination.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

namespace zelnor::workbook {

namespace {

using base::ErrorNumber;
using base::RunError;

[[noreturn]] void throwApplicationError(std::string description) {
    throw RunError(ErrorNumber::ApplicationDefined, std::move(description));
}

void checkRow(std::int32_t row) {
    if (row < 1)
        throw RunError(ErrorNumber::ApplicationDefined);
    if (row > kMaxRows)
        throw RunError(ErrorNumber::Overflow);
}

void checkColumn(std::int32_t column) {
    if (column > kMaxRows)
        throw RunError(ErrorNumber::Overflow);
    if (column < 1 || column > kMaxColumns)
        throw RunError(ErrorNumber::ApplicationDefined);
}

void checkCellText(std::int32_t row, std::int32_t column, const std::u16string& text) {
    if (text.size() > kMaxCellTextLength) {
        checkRow(row);
        checkColumn(column);
        throwApplicationError("A cell holds at most 32767 characters");
    }
}

constexpr double kMaxColumnWidth = 255.0;

} // namespace

Worksheet::Worksheet() = default;

void Worksheet::setOrientation(page_setup::Orientation orientation) {
    if (orientation != page_setup::Orientation::Portrait && orientation != page_setup::Orientation::Landscape)
        throwApplicationError("Unable to set the Orientation property of the PageSetup class");
    m_orientation = orientation;
    changedFrom(1);
}

void Worksheet::setWrapText(bool wrap) {
    if (wrap == m_wrapText)
        return;
    m_wrapText = wrap;
    forgetRowHeights();
}

void Worksheet::setFileFormat(page_setup::FileFormat format) {
    if (format == m_fileFormat)
        return;
    m_fileFormat = format;
    forgetRowHeights();
}

void Worksheet::setColumnWidth(std::int32_t column, std::u16string_view widthText) {
    checkColumn(column);
    double width = 0;
    if (!base::parseDecimal(widthText, width) || !(width >= 0 && width <= kMaxColumnWidth))
        throwApplicationError("Unable to set the ColumnWidth property of column " + std::to_string(column) +
                              " to \"" + base::shownStatus(base::toUtf8(widthText)) + "\"");
    const auto index = static_cast<std::size_t>(column - 1);
    if (m_columnWidths.size() <= index)
        m_columnWidths.resize(index + 1);
    width += 0.0; // "-0" is a width of 0
    // Every repeated heading sets the same widths again; only a change needs the rows measured anew.
    if (m_columnWidths[index] == width)
        return;
    m_columnWidths[index] = width;
    forgetRowHeights();
}

Worksheet::Row& Worksheet::rowForWriting(std::int32_t row, std::int32_t column) {
    checkRow(row);
    checkColumn(column);
    const auto index = static_cast<std::size_t>(row - 1);
    if (m_rows.size() <= index)
        m_rows.resize(index + 1);
    return m_rows[index];
}

void Worksheet::setCellText(std::int32_t row, std::int32_t column, std::u16string&& text) {
    checkCellText(row, column, text);
    storeCell(row, column, std::move(text));
}

void Worksheet::setCellText(std::int32_t row, std::int32_t column, const std::u16string& text) {
    checkCellText(row, column, text);
    storeCell(row, column, text);
}

void Worksheet::setCellNumber(std::int32_t row, std::int32_t column, double number) {
    if (!std::isfinite(number)) {
        checkRow(row);
        checkColumn(column);
        throw RunError(ErrorNumber::ApplicationDefined);
    }
    storeCell(row, column, number);
}

void Worksheet::storeCell(std::int32_t row, std::int32_t column, CellValue value) {
    Row& target = rowForWriting(row, column);
    const auto index = static_cast<std::size_t>(column - 1);
    if (target.cells.size() <= index)
        target.cells.resize(index + 1);
    target.cells[index] = std::move(value);
    target.heightPoints = 0;
    m_cellColumns = std::max(m_cellColumns, column);
    cellsChanged(row);
}

CellValue Worksheet::cellValue(std::int32_t row, std::int32_t column) const {
    checkRow(row);
    checkColumn(column);
    const auto rowIndex = static_cast<std::size_t>(row - 1);
    const auto columnIndex = static_cast<std::size_t>(column - 1);
    if (rowIndex >= m_rows.size() || columnIndex >= m_rows[rowIndex].cells.size())
        return std::monostate{};
    return m_rows[rowIndex].cells[columnIndex];
}

std::u16string Worksheet::cellText(std::int32_t row, std::int32_t column) const {
    const CellValue value = cellValue(row, column);
    if (const auto* text = std::get_if<std::u16string>(&value))
        return *text;
    if (const auto* number = std::get_if<double>(&value)) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number);
        return std::u16string(buffer, result.ptr);
    }
    return {};
}

void Worksheet::setRowBold(std::int32_t row, bool bold) {
    checkRow(row);
    const auto index = static_cast<std::size_t>(row - 1);
    if (!bold && index >= m_rows.size())
        return;
    if (m_rows.size() <= index)
        m_rows.resize(index + 1);
    // Bold text is wider, so the row is measured again.
    if (m_rows[index].bold != bold) {
        m_rows[index].bold = bold;
        m_rows[index].heightPoints = 0;
        cellsChanged(row);
    }
}

void Worksheet::insertRow(std::int32_t row) {
    checkRow(row);
    while (!m_rows.empty() && m_rows.back().empty())
        m_rows.pop_back();
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= m_rows.size())
        return; // nothing stands at or below that row
    if (m_rows.size() >= static_cast<std::size_t>(kMaxRows))
        throw RunError(ErrorNumber::Overflow);
    m_rows.insert(index, Row{});
    // The page starts are ascending: only those at the end, from the row on, move with it.
    for (auto start = m_pageStarts.rbegin(); start != m_pageStarts.rend() && *start >= row; ++start)
        ++*start;
    heightsChangedFrom(row);
    changedFrom(row);
}

void Worksheet::addPageBreak(std::int32_t row) {
    checkRow(row);
    const auto at = std::lower_bound(m_pageStarts.begin(), m_pageStarts.end(), row);
    if (at == m_pageStarts.end() || *at != row)
        m_pageStarts.insert(at, row);
    changedFrom(row);
}

void Worksheet::cellsChanged(std::int32_t row) {
    heightsChangedFrom(row);
    changedFrom(row);
}

void Worksheet::heightsChangedFrom(std::int32_t row) noexcept {
    // m_heightSums[k] for k < row sums only rows above the change.
    if (static_cast<std::size_t>(row) < m_heightSums.size())
        m_heightSums.resize(static_cast<std::size_t>(row));
}

double Worksheet::heightSum(std::size_t rows) const {
    while (m_heightSums.size() <= rows)
        m_heightSums.push_back(m_heightSums.back() +
                               rowHeightPoints(static_cast<std::int32_t>(m_heightSums.size())));
    return m_heightSums[rows];
}

const std::vector<std::int32_t>& Worksheet::breaks(std::size_t wanted) const {
    const auto rows = lastRow();
    // A cell in a further column, or a new width, can change the scale and so every page.
    const double scale = printScale();
    if (scale != m_breaksScale) {
        m_breaksScale = scale;
        m_changedFrom = 1;
    }
    if (m_changedFrom <= kMaxRows) {
        // A break is decided by the rows above it and its own row.
        const auto settled = std::min(m_changedFrom - 1, rows);
        m_breaks.erase(std::upper_bound(m_breaks.begin(), m_breaks.end(), settled), m_breaks.end());
        m_breaksComplete = false;
        m_changedFrom = kMaxRows + 1;
    }
    if (!m_breaksComplete && m_breaks.size() < wanted)
        m_breaksComplete = pagination::continuePageBreaks(
            static_cast<std::size_t>(rows), [this](std::size_t k) { return heightSum(k); }, m_orientation,
            m_pageStarts, m_breaks, wanted, m_breaksScale);
    return m_breaks;
}

base::Int16 Worksheet::pageBreakCount() const {
    return base::toInt16(static_cast<std::int64_t>(breaks(SIZE_MAX).size()));
}

bool Worksheet::hasPageBreaks() const {
    return !breaks(1).empty();
}

base::Int16 Worksheet::pageBreakRow(std::int32_t n) const {
    if (n < 1)
        throw RunError(ErrorNumber::SubscriptOutOfRange);
    const auto& all = breaks(static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) > all.size())
        throw RunError(ErrorNumber::SubscriptOutOfRange);
    return base::toInt16(all[static_cast<std::size_t>(n - 1)]);
}

std::int32_t Worksheet::lastRow() const noexcept {
    auto size = m_rows.size();
    while (size > 0 && m_rows[size - 1].empty())
        --size;
    return static_cast<std::int32_t>(size);
}

std::int32_t Worksheet::lastColumn() const noexcept {
    std::size_t last = 0;
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        last = std::max(last, m_rows[row].cells.size());
    for (std::size_t index = m_columnWidths.size(); index > last; --index) {
        if (m_columnWidths[index - 1]) {
            last = index;
            break;
        }
    }
    return static_cast<std::int32_t>(last);
}

double Worksheet::columnWidth(std::int32_t column) const {
    checkColumn(column);
    const auto index = static_cast<std::size_t>(column - 1);
    if (index < m_columnWidths.size() && m_columnWidths[index])
        return *m_columnWidths[index];
    return page_setup::kDefaultColumnWidth;
}

bool Worksheet::hasColumnWidth(std::int32_t column) const {
    checkColumn(column);
    const auto index = static_cast<std::size_t>(column - 1);
    return index < m_columnWidths.size() && m_columnWidths[index].has_value();
}

bool Worksheet::rowBold(std::int32_t row) const {
    checkRow(row);
    const auto index = static_cast<std::size_t>(row - 1);
    return index < m_rows.size() && m_rows[index].bold;
}

// Only wrapped text takes more than one line: without wrapping a reader draws a cell's text on one
// line whatever line feeds it holds, and numbers never wrap. A column of width 0 is hidden and its
// cells take no room. A row of one line takes defaultFontLinePoints when all its texts are drawn in
// the default font, else kLinePoints; a cell of more lines takes the line spacing of its font for
// each further line, after a first line of firstWrappedLinePoints for the default font's text and
// of kLinePoints for any other, and a row holding text of another font takes kLinePoints at least.
// The lines are laid out in the pinned fonts, in the room the readers of the sheet's file format
// give a cell's text in the column; a text that needs a font that could not be read has its lines
// counted in characters, each 15 pt, and never counts as the default font's. The height is capped
// at the tallest row readers keep.
double Worksheet::rowHeightPoints(std::int32_t row) const {
    checkRow(row);
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= m_rows.size())
        return page_setup::kLinePoints;
    const Row& entry = m_rows[index];
    if (entry.heightPoints > 0)
        return entry.heightPoints;
    double height = 0;
    bool oneLineInDefaultFont = true;
    bool fallbackFont = false;
    const font_metrics::TextLayout* layout = font_metrics::TextLayout::pinned();
    for (std::size_t column = 0; column < entry.cells.size(); ++column) {
        const auto* text = std::get_if<std::u16string>(&entry.cells[column]);
        if (text == nullptr || text->empty())
            continue;
        const double width = columnWidth(static_cast<std::int32_t>(column + 1));
        if (width <= 0)
            continue;
        if (const auto font = layout->unreadableFontFor(*text, entry.bold)) {
            oneLineInDefaultFont = false;
            fallbackFont = true;
            if (m_wrapText) {
                m_unreadableFontsNeeded[*font] = true;
                height =
                    std::max(height, pagination::wrappedLineCount(*text, width) * page_setup::kLinePoints);
            }
            continue;
        }
        const bool defaultFont = layout->inDefaultFont(*text);
        if (!defaultFont) {
            oneLineInDefaultFont = false;
            fallbackFont = true;
        }
        if (!m_wrapText)
            continue;
        const std::int32_t lines = layout->cellLineCount(*text, width, m_fileFormat, entry.bold);
        if (lines > 1) {
            oneLineInDefaultFont = false;
            const double firstLine =
                defaultFont ? page_setup::firstWrappedLinePoints(m_fileFormat) : page_setup::kLinePoints;
            height = std::max(height, firstLine + (lines - 1) * layout->lineSpacingPoints(*text));
        }
    }
    // A text of a fallback font needs kLinePoints even on one line.
    height = std::max(height, fallbackFont ? page_setup::kLinePoints
                                           : page_setup::defaultFontLinePoints(m_fileFormat));
    // Quarter points keep every sum of the taller heights exact.
    entry.heightPoints = oneLineInDefaultFont
                             ? page_setup::defaultFontLinePoints(m_fileFormat)
                             : std::min(pagination::kMaxRowPoints, std::ceil(height * 4) / 4);
    return entry.heightPoints;
}

std::vector<font_metrics::PinnedFont> Worksheet::unreadableFontsNeeded() const {
    std::vector<font_metrics::PinnedFont> fonts;
    for (std::size_t index = 0; index < m_unreadableFontsNeeded.size(); ++index)
        if (m_unreadableFontsNeeded[index])
            fonts.push_back(font_metrics::TextLayout::pinned()->font(index));
    return fonts;
}

// The columns up to the last that holds a cell or had its width set.
Worksheet::PrintedWidth Worksheet::printedWidth() const {
    auto columns = static_cast<std::size_t>(m_cellColumns);
    for (std::size_t index = m_columnWidths.size(); index > columns; --index)
        if (m_columnWidths[index - 1])
            columns = index;
    PrintedWidth width;
    for (std::size_t index = 0; index < columns; ++index) {
        const double characters = columnWidth(static_cast<std::int32_t>(index + 1));
        width.points += pagination::columnWidthPoints(characters);
        width.storedCharacters += pagination::storedCharacters(characters);
    }
    return width;
}

// A fitted .xls prints in LibreOffice at the same whole percent that the .xlsx stores: it fits its
// own, wider idea of the columns to the page and rounds down (67 % for the window's widths in
// portrait, where the pixel widths alone would give 71 %). Breaks made for the larger scale left
// every portrait page of it a few rows short.
double Worksheet::printScale() const {
    return fixedScalePercent() / 100.0;
}

int Worksheet::fixedScalePercent() const {
    const PrintedWidth width = printedWidth();
    return pagination::fixedScalePercent(width.points, width.storedCharacters, m_orientation);
}

std::vector<std::int32_t> Worksheet::pageBreakRows() const {
    return breaks(SIZE_MAX);
}

void Worksheet::forgetRowHeights() {
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        m_rows[row].heightPoints = 0;
    m_heightSums.assign(1, 0.0);
    changedFrom(1);
}

} // namespace zelnor::workbook
