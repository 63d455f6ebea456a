#include "workbook/pagination.h"

#include "workbook/paragraphs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace zelnor::workbook::pagination {

namespace {

constexpr double kPointsPerInch = 72.0;

// Characters that East Asian scripts set at full width take two digit widths of the default font.
bool isWide(char16_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Outside the basic plane the characters are mostly ideographs and emoji, which are wide; the
// second half of a surrogate pair adds nothing.
std::int64_t widthUnits(char16_t c) {
    if (isLowSurrogate(c))
        return 0;
    return isHighSurrogate(c) || isWide(c) ? 2 : 1;
}

// The lines one paragraph (text without line feeds) takes: words go on a line while they fit,
// the spaces before a word that starts a new line vanish at the break as readers draw them, and a
// word wider than a whole line is cut across as many lines as it fills.
std::int64_t paragraphLines(std::u16string_view paragraph, std::int64_t capacity) {
    std::int64_t lines = 1;
    std::int64_t used = 0;
    std::size_t i = 0;
    while (i < paragraph.size()) {
        std::int64_t spaces = 0;
        while (i < paragraph.size() && paragraph[i] == u' ')
            ++spaces, ++i;
        std::int64_t word = 0;
        while (i < paragraph.size() && paragraph[i] != u' ')
            word += widthUnits(paragraph[i++]);
        if (word == 0) {
            // Trailing spaces hang past the line end without making a new line.
            break;
        }
        if (used > 0 && used + spaces + word <= capacity) {
            used += spaces + word;
            continue;
        }
        if (used > 0) {
            ++lines;
            used = 0;
        } else {
            word += spaces; // leading spaces of the paragraph take room on its first line
        }
        const std::int64_t fullLines = (word - 1) / capacity;
        lines += fullLines;
        used = word - fullLines * capacity;
    }
    return lines;
}

} // namespace

// The estimate counts characters rather than measuring glyphs: a column `columnWidth` wide holds
// that many digits of the default font (the unit the width is given in), and text of Calibri 11
// averages close to one digit width a character, spaces and narrow letters making up for capitals
// and wide ones. So a line holds floor(columnWidth) width units, one for every character and two
// for the full-width characters of East Asian scripts, and the text is word-wrapped greedily into
// lines of that many units. Line feeds (with or without a carriage return) start a new line.
std::int32_t wrappedLineCount(std::u16string_view text, double columnWidth) {
    const auto capacity = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(columnWidth)));
    std::int64_t lines = 0;
    forEachParagraph(text,
                     [&](std::u16string_view paragraph) { lines += paragraphLines(paragraph, capacity); });
    return static_cast<std::int32_t>(std::min<std::int64_t>(lines, INT32_MAX));
}

double printableHeightPoints(page_setup::Orientation orientation) {
    const double paperHeight = orientation == page_setup::Orientation::Landscape
                                   ? page_setup::kPaperWidthPoints
                                   : page_setup::kPaperHeightPoints;
    return paperHeight - (page_setup::kTopMarginInches + page_setup::kBottomMarginInches) * kPointsPerInch;
}

double printableWidthPoints(page_setup::Orientation orientation) {
    const double paperWidth = orientation == page_setup::Orientation::Landscape
                                  ? page_setup::kPaperHeightPoints
                                  : page_setup::kPaperWidthPoints;
    return paperWidth - (page_setup::kLeftMarginInches + page_setup::kRightMarginInches) * kPointsPerInch;
}

// Below one character the padding shrinks with the width; a width of 0 hides the column.
double columnWidthPoints(double columnWidth) {
    constexpr double kDigitPixels = 7.0;
    constexpr double kPaddingPixels = 5.0;
    constexpr double kPointsPerPixel = 0.75;
    const double pixels = columnWidth < 1.0 ? std::floor(columnWidth * (kDigitPixels + kPaddingPixels) + 0.5)
                                            : std::floor(columnWidth * kDigitPixels + 0.5) + kPaddingPixels;
    return pixels * kPointsPerPixel;
}

// Readers that fit the sheet to the page width compute their own scale, from their own idea of the
// columns' widths and mostly rounded down to a whole percent. The pixel widths of the formats are
// the narrowest of those ideas, so the exact quotient here is the largest scale any reader could
// print at; LibreOffice's wider columns give fixedScalePercent.
double fitToWidthScale(double columnsWidthPoints, page_setup::Orientation orientation) {
    const double printable = printableWidthPoints(orientation);
    return columnsWidthPoints > printable ? printable / columnsWidthPoints : 1.0;
}

double storedCharacters(double columnWidth) {
    constexpr double kDigitPixels = 7.0;
    constexpr double kPixelsPerPoint = 96.0 / 72.0;
    const double pixels = columnWidthPoints(columnWidth) * kPixelsPerPoint;
    return std::floor(pixels * 256.0 / kDigitPixels) / 256.0;
}

// gnumeric prints the columns at their pixel widths (columnWidthPoints), LibreOffice at 5.55 pt a
// stored character (measured on 18 columns of 1.5 to 60 characters in .xls and .xlsx files: 5.549 to
// 5.558), about 5.6 % wider: 735 pt for the default widths where gnumeric has 696. The scale is
// rounded down to a whole percent, as the files store it.
int fixedScalePercent(double columnsWidthPoints, double storedCharactersTotal,
                      page_setup::Orientation orientation) {
    constexpr double kLibreOfficePointsPerCharacter = 5.56;
    constexpr int kSmallestPercent = 10;
    constexpr int kLargestPercent = 100;
    const double widest =
        std::max(columnsWidthPoints, storedCharactersTotal * kLibreOfficePointsPerCharacter);
    if (widest <= 0)
        return kLargestPercent;
    const double percent = std::floor(printableWidthPoints(orientation) * 100.0 / widest + 1e-9);
    return static_cast<int>(std::clamp(percent, double{kSmallestPercent}, double{kLargestPercent}));
}

namespace {

// The first index in [first, last) where `passed` turns true (`last` when it never does), for a
// test that stays true once it is. The answer usually lies a page's rows from `first`, so the
// search gallops out from there before it halves.
template <typename Test> std::size_t firstPassing(std::size_t first, std::size_t last, Test passed) {
    std::size_t low = first;
    std::size_t step = 1;
    while (low < last && !passed(low)) {
        const std::size_t probe = low + step;
        if (probe >= last || passed(probe)) {
            // The answer lies in (low, min(probe, last)]: halve that range.
            std::size_t begin = low + 1;
            std::size_t end = std::min(probe, last);
            while (begin < end) {
                const std::size_t middle = begin + (end - begin) / 2;
                if (passed(middle))
                    end = middle;
                else
                    begin = middle + 1;
            }
            return begin;
        }
        low = probe + 1;
        step *= 2;
    }
    return std::min(low, last);
}

} // namespace

// Readers differ in the room they give the page body (rounding to their own units, the header and
// footer area), so the engine leaves part of it unused: a page that fits here fits in every
// reader, and the manual breaks alone decide where pages begin. Past the breaks a file can carry,
// the reader's own pagination takes over, which fills each page to the full height.
//
// A page that begins at index s ends before the first later index i where it already holds
// something (sums[i] - sums[s] > 0: rows of no height never end a page) and where row i either
// begins a page itself or would take the page past its limit. The sums only grow, so both tests
// stay true once they are: searches find them, and a fill costs a few steps per page rather than
// one per row. The differences of exact sums are the running totals of a row-by-row fill.
bool continuePageBreaks(std::size_t rowCount, const std::function<double(std::size_t)>& heightSum,
                        page_setup::Orientation orientation, std::span<const std::int32_t> pageStarts,
                        std::vector<std::int32_t>& breaks, std::size_t wanted, double scale) {
    const double printable = printableHeightPoints(orientation) / scale;
    const double withAllowance = printable - page_setup::bodyAllowancePoints(orientation) / scale;
    std::size_t pageStart = breaks.empty() ? 0 : static_cast<std::size_t>(breaks.back() - 1);
    // pageStarts counts rows from 1, so index i is row i + 1.
    auto nextStart =
        std::lower_bound(pageStarts.begin(), pageStarts.end(), static_cast<std::int64_t>(pageStart) + 1,
                         [](std::int32_t row, std::int64_t value) { return row < value; });
    while (pageStart < rowCount) {
        if (breaks.size() >= wanted)
            return false;
        const double limit = breaks.size() < kMaxManualBreaks ? withAllowance : printable;
        const double startSum = heightSum(pageStart);
        const std::size_t holding =
            firstPassing(pageStart + 1, rowCount, [&](std::size_t i) { return heightSum(i) - startSum > 0; });
        std::size_t pageEnd = firstPassing(
            holding, rowCount, [&](std::size_t i) { return heightSum(i + 1) - startSum > limit; });
        while (nextStart != pageStarts.end() &&
               static_cast<std::int64_t>(*nextStart) < static_cast<std::int64_t>(holding) + 1)
            ++nextStart;
        if (nextStart != pageStarts.end())
            pageEnd = std::min(pageEnd, static_cast<std::size_t>(*nextStart - 1));
        if (pageEnd >= rowCount)
            break;
        breaks.push_back(static_cast<std::int32_t>(pageEnd + 1));
        pageStart = pageEnd;
    }
    return true;
}

void continuePageBreaks(std::span<const double> heightSums, page_setup::Orientation orientation,
                        std::span<const std::int32_t> pageStarts, std::vector<std::int32_t>& breaks,
                        double scale) {
    const std::size_t rowCount = heightSums.empty() ? 0 : heightSums.size() - 1;
    continuePageBreaks(
        rowCount, [heightSums](std::size_t k) { return heightSums[k]; }, orientation, pageStarts, breaks,
        SIZE_MAX, scale);
}

std::vector<std::int32_t> pageBreaks(std::span<const double> rowHeights, page_setup::Orientation orientation,
                                     std::span<const std::int32_t> pageStarts, double scale) {
    std::vector<double> sums(rowHeights.size() + 1);
    for (std::size_t i = 0; i < rowHeights.size(); ++i)
        sums[i + 1] = sums[i] + rowHeights[i];
    std::vector<std::int32_t> breaks;
    continuePageBreaks(sums, orientation, pageStarts, breaks, scale);
    return breaks;
}

} // namespace zelnor::workbook::pagination
