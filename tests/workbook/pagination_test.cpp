#include "workbook/pagination.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace zelnor::workbook::pagination {
namespace {

using page_setup::Orientation;

struct WrapCase {
    std::u16string text;
    double width;
    std::int32_t lines;
};

TEST(WrappedLineCount, WrapsWordsToTheColumnWidth) {
    const std::vector<WrapCase> cases = {
        {u"", 10, 1},
        {u"hello", 10, 1},
        {u"hello world", 11, 1},               // exactly fills the line
        {u"hello world", 10, 2},               // the second word moves down
        {u"hello   world", 10, 2},             // spaces vanish at the break
        {u"abc     ", 4, 1},                   // trailing spaces hang past the end
        {u"abcdefghijklmnopqrstuvwxy", 10, 3}, // a long word is cut across lines
        {u"ab abcdefghijklmnop", 10, 3},       // ... after moving to a line of its own
        {u"a\nb", 10, 2},
        {u"a\r\nb", 10, 2},
        {u"a\rb", 10, 2},
        {u"a\n\nb", 10, 3},
        {u"\n", 10, 2},
        {u"abc", 0.5, 3},                          // a sliver of a column holds one character
        {u"abcdefghij", 10.99, 1},                 // only whole characters count
        {u"\u6f22\u5b57\u6f22\u5b57\u6f22", 8, 2}, // full-width characters take two units
        {u"\U0001F600\U0001F600\U0001F600", 4, 2}, // a surrogate pair is one wide character
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrappedLineCount(c.text, c.width), c.lines)
            << "width " << c.width << ", text of " << c.text.size() << " code units";
}

TEST(PrintableHeight, IsTheA4PageLessTopAndBottomMargins) {
    EXPECT_NEAR(printableHeightPoints(Orientation::Portrait), 841.89 - 108, 0.01);
    EXPECT_NEAR(printableHeightPoints(Orientation::Landscape), 595.28 - 108, 0.01);
}

std::vector<std::int32_t> every(std::int32_t first, std::int32_t step, std::size_t count) {
    std::vector<std::int32_t> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(first + static_cast<std::int32_t>(i) * step);
    return rows;
}

TEST(PrintableWidth, IsTheA4PageLessLeftAndRightMargins) {
    EXPECT_NEAR(printableWidthPoints(Orientation::Portrait), 595.28 - 100.8, 0.01);
    EXPECT_NEAR(printableWidthPoints(Orientation::Landscape), 841.89 - 100.8, 0.01);
}

TEST(FitToWidth, ColumnsTakeWholePixelsAndOnlyASheetWiderThanThePageShrinks) {
    // Whole pixels of 7 a character plus 5 of padding, 0.75 pt each; below one character the
    // padding shrinks with the width.
    EXPECT_DOUBLE_EQ(columnWidthPoints(8.43), 64 * 0.75);
    EXPECT_DOUBLE_EQ(columnWidthPoints(17.71), 129 * 0.75);
    EXPECT_DOUBLE_EQ(columnWidthPoints(0.5), 6 * 0.75);
    EXPECT_DOUBLE_EQ(columnWidthPoints(0), 0);
    // The window's six default widths: 928 pixels, 696 pt.
    double width = 0;
    for (const double characters : {10.0, 17.71, 31.29, 28.29, 13.0, 28.0})
        width += columnWidthPoints(characters);
    EXPECT_DOUBLE_EQ(width, 696);
    EXPECT_NEAR(fitToWidthScale(width, Orientation::Portrait), 494.48 / 696, 1e-4);
    EXPECT_EQ(fitToWidthScale(width, Orientation::Landscape), 1.0);
}

TEST(PageBreaks, FillEachPageWithinThePrintableHeightLessTheAllowance) {
    // Portrait: 733.89 pt less 3 holds 48 lines of 15 pt (49 would need 735 pt).
    const std::vector<double> portraitRows(100, 15.0);
    EXPECT_EQ(pageBreaks(portraitRows, Orientation::Portrait), every(49, 48, 2));
    // Landscape: 487.28 pt less 0.75 holds 32 lines.
    const std::vector<double> landscapeRows(100, 15.0);
    EXPECT_EQ(pageBreaks(landscapeRows, Orientation::Landscape), every(33, 32, 3));
    // At half size a portrait page holds (733.89 - 3) / 0.5 pt of rows: 97 lines.
    EXPECT_EQ(pageBreaks(portraitRows, Orientation::Portrait, {}, 0.5), std::vector<std::int32_t>{98});
    // The allowance counts: 0.75 pt rows fill 648 to a landscape page, where 649 would fit the
    // whole printable height.
    const std::vector<double> thinRows(900, 0.75);
    EXPECT_EQ(pageBreaks(thinRows, Orientation::Landscape), std::vector<std::int32_t>{649});
    // 36 one-line .xlsx rows of 13.5 pt (486 pt) fill a landscape page, as LibreOffice prints them.
    const std::vector<double> xlsxRows(40, 13.5);
    EXPECT_EQ(pageBreaks(xlsxRows, Orientation::Landscape), std::vector<std::int32_t>{37});
}

TEST(PageBreaks, StartANewPageBeforeARowThatNoLongerFits) {
    // 31 one-line rows take 465 pt; a 45 pt row would end at 510 pt, past 485.78.
    std::vector<double> rows(31, 15.0);
    rows.push_back(45.0);
    rows.push_back(15.0);
    EXPECT_EQ(pageBreaks(rows, Orientation::Landscape), std::vector<std::int32_t>{32});
}

TEST(PageBreaks, GiveARowTallerThanThePageAPageOfItsOwn) {
    const std::vector<double> rows = {15.0, 500.0, 500.0, 15.0};
    EXPECT_EQ(pageBreaks(rows, Orientation::Landscape), (std::vector<std::int32_t>{2, 3, 4}));
    // Two rows of the tallest height readers keep share no page.
    const std::vector<double> tallest = {15.0, 409.5, 409.5, 15.0};
    EXPECT_EQ(pageBreaks(tallest, Orientation::Landscape), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(pageBreaks(tallest, Orientation::Portrait), (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(pageBreaks(std::vector<double>{}, Orientation::Portrait).empty());
    EXPECT_TRUE(pageBreaks(std::vector<double>{409.5}, Orientation::Portrait).empty());
}

TEST(PageBreaks, PastTheLastManualBreakFillPagesToTheFullHeight) {
    // Landscape pages take 648 rows of 0.75 pt while breaks are written into the file and 649
    // once the reader paginates on its own.
    const std::size_t manual = kMaxManualBreaks;
    const std::vector<double> rows(manual * 648 + 1500, 0.75);
    const auto breaks = pageBreaks(rows, Orientation::Landscape);
    ASSERT_EQ(breaks.size(), manual + 2);
    EXPECT_EQ(breaks[manual - 1], static_cast<std::int32_t>(manual * 648 + 1));
    EXPECT_EQ(breaks[manual], static_cast<std::int32_t>(manual * 648 + 1 + 649));
    EXPECT_EQ(breaks[manual + 1], static_cast<std::int32_t>(manual * 648 + 1 + 1298));
}

TEST(PageBreaks, RowsGivenABreakOfTheirOwnBeginAPageAndTheFillGoesOnFromThere) {
    const std::vector<double> rows(100, 15.0);
    const std::vector<std::int32_t> starts = {1, 10, 40};
    // Row 1 begins the first page anyway; 10 and 40 begin pages; 32 rows after each a full page ends.
    EXPECT_EQ(pageBreaks(rows, Orientation::Landscape, starts), (std::vector<std::int32_t>{10, 40, 72}));
}

// The fill row by row, as the rule reads: the searches over running sums must agree with it.
std::vector<std::int32_t> referenceBreaks(const std::vector<double>& heights, Orientation orientation,
                                          const std::vector<std::int32_t>& starts, double scale) {
    const double printable = printableHeightPoints(orientation) / scale;
    std::vector<std::int32_t> breaks;
    double used = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const auto row = static_cast<std::int32_t>(i + 1);
        const bool startsPage = std::binary_search(starts.begin(), starts.end(), row);
        const double limit = breaks.size() < kMaxManualBreaks
                                 ? printable - page_setup::bodyAllowancePoints(orientation) / scale
                                 : printable;
        if (used > 0 && (startsPage || used + heights[i] > limit)) {
            breaks.push_back(row);
            used = 0;
        }
        used += heights[i];
    }
    return breaks;
}

struct FillCase {
    Orientation orientation;
    std::size_t rows;
    std::uint32_t maxLines;   // heights of 1 to maxLines lines, in steps of 0.75 pt
    std::uint32_t tallEvery;  // about one row in this many is taller than a page (0: none)
    std::uint32_t emptyEvery; // ... of no height (0: none)
    std::uint32_t startEvery; // ... begins a page of its own (0: none)
    double scale = 1.0;
};

TEST(PageBreaks, AgreeWithARowByRowFill) {
    const std::vector<FillCase> cases = {
        {Orientation::Portrait, 0, 1, 0, 0, 0},
        {Orientation::Portrait, 1, 1, 1, 0, 1},
        {Orientation::Portrait, 500, 1, 0, 0, 0},
        {Orientation::Landscape, 2000, 4, 0, 0, 7},
        {Orientation::Portrait, 3000, 27, 5, 0, 3},
        {Orientation::Landscape, 3000, 2, 2, 3, 0},
        {Orientation::Landscape, 3000, 1, 0, 2, 2},
        {Orientation::Portrait, 3000, 3, 0, 0, 11, 494.48 / 696},
        // Past kMaxManualBreaks pages, with rows up to the tallest readers keep and page starts.
        {Orientation::Landscape, 40000, 1, 0, 0, 40},
        {Orientation::Portrait, 40000, 6, 97, 13, 31},
        {Orientation::Landscape, 32767, 27, 11, 0, 5},
    };
    std::mt19937 random(20261222);
    for (const auto& c : cases) {
        std::vector<double> heights;
        std::vector<std::int32_t> starts;
        for (std::size_t i = 0; i < c.rows; ++i) {
            const auto quarterLines = 20 + random() % (20 * c.maxLines - 19); // 15 pt and up by 0.75
            double height = quarterLines * 0.75;
            if (c.tallEvery != 0 && random() % c.tallEvery == 0)
                height = 400.5 + (random() % 700) * 0.75; // 400.5 to 924.75 pt: up to taller than any page
            if (c.emptyEvery != 0 && random() % c.emptyEvery == 0)
                height = 0;
            heights.push_back(height);
            if (c.startEvery != 0 && random() % c.startEvery == 0)
                starts.push_back(static_cast<std::int32_t>(i + 1));
        }
        const auto expected = referenceBreaks(heights, c.orientation, starts, c.scale);
        EXPECT_EQ(pageBreaks(heights, c.orientation, starts, c.scale), expected) << c.rows << " rows";
        if (c.rows > 30000) {
            EXPECT_GT(expected.size(), kMaxManualBreaks) << c.rows << " rows";
        }

        // Resumed at any break, the fill goes on as it would have.
        std::vector<double> sums{0.0};
        for (const double height : heights)
            sums.push_back(sums.back() + height);
        for (std::size_t kept = 0; kept < expected.size(); kept += 1 + expected.size() / 7) {
            std::vector<std::int32_t> resumed(expected.begin(),
                                              expected.begin() + static_cast<std::ptrdiff_t>(kept));
            continuePageBreaks(sums, c.orientation, starts, resumed, c.scale);
            EXPECT_EQ(resumed, expected) << c.rows << " rows, resumed after break " << kept;
        }
    }
}

} // namespace
} // namespace zelnor::workbook::pagination
