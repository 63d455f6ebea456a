#include "sheet/pagination.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelnor::sheet::pagination {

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
    std::size_t start = 0;
    while (true) {
        const auto end = text.find_first_of(u"\r\n", start);
        const auto paragraph = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        lines += paragraphLines(paragraph, capacity);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(lines, INT32_MAX));
}

double printableHeightPoints(page_setup::Orientation orientation) {
    const double paperHeight = orientation == page_setup::Orientation::Landscape
                                   ? page_setup::kPaperWidthPoints
                                   : page_setup::kPaperHeightPoints;
    return paperHeight - (page_setup::kTopMarginInches + page_setup::kBottomMarginInches) * kPointsPerInch;
}

// Readers differ slightly in the room they give the page body (rounding to their own units, the
// header and footer area), so the engine leaves one line of it unused: a page that fits here fits
// in every reader, and the manual breaks alone decide where pages begin. Past the breaks a file
// can carry, the reader's own pagination takes over, which fills each page to the full height.
std::vector<std::int32_t> pageBreaks(std::span<const double> rowHeights, page_setup::Orientation orientation,
                                     std::span<const std::int32_t> pageStarts) {
    const double printable = printableHeightPoints(orientation);
    const double withAllowance = printable - page_setup::kLinePoints;
    std::vector<std::int32_t> breaks;
    double pageUsed = 0;
    auto nextStart = pageStarts.begin();
    for (std::size_t i = 0; i < rowHeights.size(); ++i) {
        const auto row = static_cast<std::int32_t>(i + 1);
        while (nextStart != pageStarts.end() && *nextStart < row)
            ++nextStart;
        const bool startsPage = nextStart != pageStarts.end() && *nextStart == row;
        const double limit = breaks.size() < kMaxManualBreaks ? withAllowance : printable;
        const double height = rowHeights[i];
        if (pageUsed > 0 && (startsPage || pageUsed + height > limit)) {
            breaks.push_back(static_cast<std::int32_t>(i + 1));
            pageUsed = height;
        } else {
            pageUsed += height;
        }
    }
    return breaks;
}

} // namespace zelnor::sheet::pagination
