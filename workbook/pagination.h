#pragma once
// How the workbook engine decides where the printed pages of a worksheet begin: the height a row
// takes when its text wraps, and the greedy fill of pages with rows. Readers are given every row's
// height and every break explicitly, so what they print follows these figures and not their own
// measurement of the text.
#include "workbook/page_setup.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace zelnor::workbook::pagination {

// The tallest row a reader keeps (Excel's limit is 409.5 pt, a multiple of 0.75 pt).
inline constexpr double kMaxRowPoints = 409.5;

// The most manual breaks every file format can carry (libxlsxwriter keeps 1,023). Past them a
// reader paginates on its own, filling each page to the full printable height.
inline constexpr std::size_t kMaxManualBreaks = 1023;

// The number of lines `text` takes when word-wrapped to a column `columnWidth` characters wide;
// at least 1.
std::int32_t wrappedLineCount(std::u16string_view text, double columnWidth);

// The height between the top and bottom margins of an A4 page in `orientation`, in points.
double printableHeightPoints(page_setup::Orientation orientation);
// The width between the left and right margins of an A4 page in `orientation`, in points.
double printableWidthPoints(page_setup::Orientation orientation);

// The printed width of a column `columnWidth` characters of the default font wide, in points, as the
// file formats define it: whole pixels of the default font's digit (7 pixels at 96 dpi) plus the
// cell padding of 5 pixels.
double columnWidthPoints(double columnWidth);

// The width a file stores for a column `columnWidth` characters wide, in characters: whole 1/256 of
// the 7-pixel digit, the padding included.
double storedCharacters(double columnWidth);

// The scale a page prints at when columns `columnsWidthPoints` wide in all are fitted to one page
// wide: 1 when they fit, never more.
double fitToWidthScale(double columnsWidthPoints, page_setup::Orientation orientation);

// The whole percent (10 to 100) that columns `columnsWidthPoints` wide, storing
// `storedCharactersTotal` characters in all (see storedCharacters), are printed at to fit one page
// wide in every reader: the largest at which both those points and LibreOffice's wider idea of
// the same columns fit.
int fixedScalePercent(double columnsWidthPoints, double storedCharactersTotal,
                      page_setup::Orientation orientation);

// The rows (counted from 1) at whose top a new page begins, ascending, for rows of the given
// heights (rowHeights[0] is row 1). A page takes rows while their total stays within the
// printable height less the page setup's body allowance (bodyAllowancePoints, the full height past
// the breaks a file can carry); the first row of a page is always taken, however tall. A row in
// `pageStarts` (ascending) begins a page whatever room the page before has left. Heights are not
// negative, and multiples of a twip (1/20 pt), as the files store them. Pages printed at `scale` hold
// rows 1 / scale times as tall.
std::vector<std::int32_t> pageBreaks(std::span<const double> rowHeights, page_setup::Orientation orientation,
                                     std::span<const std::int32_t> pageStarts = {}, double scale = 1.0);

// The same fill, from running sums of the heights (heightSum(k) is the total of rows 1 to k, for k
// from 0 to rowCount, so heightSum(0) is 0), resumed at the page that begins at the last row of
// `breaks` (at row 1 when it is empty): the breaks after it are appended, until `breaks` holds
// `wanted` of them. True when the fill reached the last row, so that `breaks` holds them all. Breaks
// kept from an earlier fill stay right as long as no row up to the last of them, and no page start
// among those rows, changed since. The fill asks for the sums of the rows it reaches, a few pages at
// most past the last break it appends.
bool continuePageBreaks(std::size_t rowCount, const std::function<double(std::size_t)>& heightSum,
                        page_setup::Orientation orientation, std::span<const std::int32_t> pageStarts,
                        std::vector<std::int32_t>& breaks, std::size_t wanted = SIZE_MAX, double scale = 1.0);

// The same, with the sums given: heightSums[k] for k from 0 to the row count.
void continuePageBreaks(std::span<const double> heightSums, page_setup::Orientation orientation,
                        std::span<const std::int32_t> pageStarts, std::vector<std::int32_t>& breaks,
                        double scale = 1.0);

} // namespace zelnor::workbook::pagination
