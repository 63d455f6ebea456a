#include "base/run_error.h"
#include "base/unicode.h"
#include "tests/support/error_of.h"
#include "workbook/pagination.h"
#include "workbook/worksheet.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zelnor::workbook {
namespace {

using base::RunError;

using test::errorOf;

TEST(WorksheetCells, ReadBackWhatWasWrittenAndEmptyTextWhenNever) {
    Worksheet sheet;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(sheet.cellValue(5, 3)));
    EXPECT_EQ(sheet.cellText(5, 3), u"");

    sheet.setCellText(2, 3, u"frmMain");
    sheet.setCellNumber(3, 1, 7);
    sheet.setCellNumber(4, 1, 2.5);
    sheet.setCellText(5, 5, u"  1");
    sheet.setCellText(6, 4, u"=SUM(A1)");
    EXPECT_EQ(sheet.cellValue(2, 3), CellValue(u"frmMain"));
    EXPECT_EQ(sheet.cellValue(3, 1), CellValue(7.0));
    EXPECT_EQ(sheet.cellText(3, 1), u"7");
    EXPECT_EQ(sheet.cellText(4, 1), u"2.5");
    EXPECT_EQ(sheet.cellText(5, 5), u"  1");
    EXPECT_EQ(sheet.cellText(6, 4), u"=SUM(A1)");

    sheet.setCellText(3, 1, u"Form Name"); // a later write replaces the number
    EXPECT_EQ(sheet.cellValue(3, 1), CellValue(u"Form Name"));
    EXPECT_EQ(sheet.lastRow(), 6);
    EXPECT_EQ(sheet.lastColumn(), 5);
}

TEST(WorksheetCells, RowsAndColumnsOutsideTheSheetAreErrors) {
    struct Case {
        std::int32_t row, column;
        int error;
    };
    const std::vector<Case> cases = {
        {0, 1, 1004}, {-1, 1, 1004}, {32768, 1, 6}, {1, 0, 1004}, {1, 257, 1004}, {1, 32768, 6},
    };
    for (const auto& c : cases) {
        Worksheet sheet;
        EXPECT_EQ(errorOf([&] { sheet.setCellText(c.row, c.column, u"x"); }), c.error)
            << c.row << "," << c.column;
        EXPECT_EQ(errorOf([&] { sheet.setCellNumber(c.row, c.column, 1); }), c.error);
        EXPECT_EQ(errorOf([&] { (void)sheet.cellValue(c.row, c.column); }), c.error);
        EXPECT_EQ(sheet.lastRow(), 0);
    }
    Worksheet sheet;
    sheet.setCellText(32767, 256, u"corner");
    EXPECT_EQ(sheet.cellText(32767, 256), u"corner");
    EXPECT_EQ(errorOf([&] { sheet.setRowBold(32768, true); }), 6);
    EXPECT_EQ(errorOf([&] { sheet.setColumnWidth(257, u"10"); }), 1004);
}

TEST(WorksheetCells, ValuesNoCellHoldsAreErrorsThatChangeNothing) {
    Worksheet sheet;
    sheet.setCellText(1, 1, u"kept");
    EXPECT_EQ(errorOf([&] { sheet.setCellText(1, 1, std::u16string(32768, u'x')); }), 1004);
    EXPECT_EQ(errorOf([&] { sheet.setCellNumber(1, 1, std::numeric_limits<double>::infinity()); }), 1004);
    EXPECT_EQ(errorOf([&] { sheet.setCellNumber(1, 1, std::numeric_limits<double>::quiet_NaN()); }), 1004);
    EXPECT_EQ(sheet.cellText(1, 1), u"kept");
    sheet.setCellText(1, 1, std::u16string(32767, u'x'));
    EXPECT_EQ(sheet.cellText(1, 1).size(), 32767u);
}

TEST(WorksheetColumnWidth, TakesADecimalNumberWithAPointFromZeroTo255) {
    struct Case {
        std::u16string text;
        double width;
    };
    const std::vector<Case> cases = {
        {u"12", 12}, {u"0", 0}, {u"255", 255}, {u" 7.5 ", 7.5}, {u".5", 0.5}, {u"1e1", 10}, {u"+3", 3},
    };
    for (const auto& c : cases) {
        Worksheet sheet;
        sheet.setColumnWidth(2, c.text);
        EXPECT_DOUBLE_EQ(sheet.columnWidth(2), c.width);
        EXPECT_TRUE(sheet.hasColumnWidth(2));
        EXPECT_FALSE(sheet.hasColumnWidth(1));
        EXPECT_DOUBLE_EQ(sheet.columnWidth(1), page_setup::kDefaultColumnWidth);
        EXPECT_EQ(sheet.lastColumn(), 2);
    }
}

TEST(WorksheetColumnWidth, RejectsAnyOtherTextAndKeepsTheWidth) {
    for (const std::u16string text :
         {u"", u" ", u"abc", u"12,5", u"-1", u"255.01", u"1 2", u"12pt", u"\uff11"}) {
        Worksheet sheet;
        sheet.setColumnWidth(3, u"20");
        try {
            sheet.setColumnWidth(3, text);
            ADD_FAILURE() << "accepted a text of " << text.size() << " code units";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), 1004);
            EXPECT_EQ(error.description(), "Unable to set the ColumnWidth property of column 3 to \"" +
                                               zelnor::base::toUtf8(text) + "\"");
        }
        EXPECT_DOUBLE_EQ(sheet.columnWidth(3), 20);
    }
}

TEST(WorksheetRows, BoldMarksTheWholeRow) {
    Worksheet sheet;
    sheet.setRowBold(1, true);
    EXPECT_TRUE(sheet.rowBold(1));
    EXPECT_FALSE(sheet.rowBold(2));
    EXPECT_EQ(sheet.lastRow(), 1); // a bold row counts even without a value
    sheet.setRowBold(1, false);
    EXPECT_FALSE(sheet.rowBold(1));
}

TEST(WorksheetRows, InsertPutsABlankRowThereAndMovesTheRestDown) {
    Worksheet sheet;
    for (std::int32_t row = 1; row <= 4; ++row)
        sheet.setCellText(row, 2, u"row " + std::u16string(1, static_cast<char16_t>(u'0' + row)));
    sheet.setRowBold(3, true);
    sheet.insertRow(3);
    EXPECT_EQ(sheet.cellText(2, 2), u"row 2");
    EXPECT_EQ(sheet.cellText(3, 2), u"");
    EXPECT_FALSE(sheet.rowBold(3));
    EXPECT_EQ(sheet.cellText(4, 2), u"row 3");
    EXPECT_TRUE(sheet.rowBold(4));
    EXPECT_EQ(sheet.cellText(5, 2), u"row 4");
    EXPECT_EQ(sheet.lastRow(), 5);

    sheet.insertRow(9); // below the last row nothing moves
    EXPECT_EQ(sheet.lastRow(), 5);
}

TEST(WorksheetRows, AnAddedPageBreakBeginsAPageAndMovesWithItsRow) {
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    for (std::int32_t row = 1; row <= 40; ++row)
        sheet.setCellText(row, 1, u"x");
    EXPECT_EQ(sheet.pageBreakRows(), std::vector<std::int32_t>{36});
    sheet.addPageBreak(5);
    EXPECT_EQ(sheet.pageBreakRows(), (std::vector<std::int32_t>{5, 40}));
    sheet.insertRow(3);
    EXPECT_EQ(sheet.pageBreakRows(), (std::vector<std::int32_t>{6, 41}));
    EXPECT_THROW(sheet.addPageBreak(32768), zelnor::base::RunError);
}

TEST(WorksheetRows, InsertPushingAWrittenRowPast32767IsAnOverflow) {
    Worksheet sheet;
    sheet.setCellText(32767, 1, u"last");
    EXPECT_EQ(errorOf([&] { sheet.insertRow(100); }), 6);
    EXPECT_EQ(sheet.cellText(32767, 1), u"last");
    EXPECT_EQ(errorOf([&] { sheet.insertRow(0); }), 1004);
    EXPECT_EQ(errorOf([&] { sheet.insertRow(32768); }), 6);

    Worksheet room;
    room.setCellText(32766, 1, u"last");
    room.insertRow(1);
    EXPECT_EQ(room.cellText(32767, 1), u"last");
}

TEST(WorksheetRowHeight, IsOneLineUnlessWrappedTextNeedsMore) {
    Worksheet sheet;
    const std::u16string caption = u"a caption long enough to wrap"; // 29 characters
    sheet.setColumnWidth(4, u"10");
    sheet.setCellText(2, 4, caption);
    sheet.setCellNumber(3, 4, 123456789012345.0);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 13.8); // no wrapping yet
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(9), 15);   // a row never written: the file's default

    sheet.setWrapText(true);
    // Three lines as LibreOffice shows the cell from an .xls ("a caption" / "long enough" / "to
    // wrap"), four as it prints it ("a caption" / "long" / "enough to" / "wrap"): 15 pt and three of
    // 11.25; four from an .xlsx, whose cells it gives less room on the screen, and whose lines
    // start a pixel below its one-line height: 12.75 pt and three of 11.25.
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 48.75);
    sheet.setFileFormat(page_setup::FileFormat::OfficeOpenXml);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 46.5);
    sheet.setFileFormat(page_setup::FileFormat::Excel97);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 48.75);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(3), 13.8); // numbers never wrap
    sheet.setColumnWidth(4, u"30");
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 13.8);
    sheet.setColumnWidth(4, u"0"); // a hidden column takes no room
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 13.8);

    sheet.setColumnWidth(1, u"1");
    sheet.setCellText(2, 1, std::u16string(5000, u'x'));
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 409.5); // the tallest row readers keep
}

// LibreOffice reads an .xlsx's row heights in whole pixels of 0.75 pt, rounded down (13.8 pt as
// 13.5), and an .xls's in twips; rows of the fallback fonts take 15 pt, a whole 20 pixels.
TEST(WorksheetRowHeight, OfOneLineInTheDefaultFontIsWholePixelsInAnXlsx) {
    const std::pair<page_setup::FileFormat, double> cases[] = {{page_setup::FileFormat::Excel97, 13.8},
                                                               {page_setup::FileFormat::OfficeOpenXml, 13.5}};
    for (const auto& [format, points] : cases) {
        Worksheet sheet;
        sheet.setFileFormat(format);
        sheet.setWrapText(true);
        sheet.setCellText(1, 1, u"Legend");
        sheet.setCellNumber(2, 1, 7);
        sheet.setCellText(3, 4, u"客户");
        EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(1), points);
        EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), points);
        EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(3), 15);
    }
}

// A wrapped text's first line in the default font takes 12.75 pt in an .xlsx, so that its rows are
// the whole pixels just above LibreOffice's own heights of such cells (23.84 pt for two lines, 35.04
// for three, 46.26 for four), and 15 pt in an .xls (25.34 pt for two there); another font's first
// line takes 15 pt in both, and so does a row beside it. Line feeds set the lines, so both formats count the
// same.
TEST(WorksheetRowHeight, OfWrappedTextStartsFromTheFormatsFirstLine) {
    struct Case {
        std::u16string columnB;
        std::u16string columnC;
        double xlsPoints;
        double xlsxPoints;
    };
    const Case cases[] = {
        {u"one\ntwo", u"", 26.25, 24},
        {u"one\ntwo\nthree", u"", 37.5, 35.25},
        {u"one\ntwo\nthree\nfour", u"", 48.75, 46.5},
        {u"one\ntwo", u"客户", 26.25, 24}, // a one-line Chinese cell needs only 15
        {u"one\ntwo", u"客户\n客户", 28.5, 28.5},
        {u"كلمة\nكلمة", u"", 28.5, 28.5},
        {u"one", u"客户", 15, 15},
    };
    for (const auto format : {page_setup::FileFormat::Excel97, page_setup::FileFormat::OfficeOpenXml}) {
        Worksheet sheet;
        sheet.setFileFormat(format);
        sheet.setWrapText(true);
        sheet.setColumnWidth(2, u"17.71");
        sheet.setColumnWidth(3, u"31.29");
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            const Case& c = cases[index];
            const auto row = static_cast<std::int32_t>(index + 1);
            sheet.setCellText(row, 2, c.columnB);
            if (!c.columnC.empty())
                sheet.setCellText(row, 3, c.columnC);
            const bool xls = format == page_setup::FileFormat::Excel97;
            EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(row), xls ? c.xlsPoints : c.xlsxPoints)
                << (xls ? ".xls" : ".xlsx") << ", case " << index;
        }
    }
}

TEST(WorksheetPageBreaks, FollowTheRowsAndTheOrientation) {
    Worksheet sheet;
    EXPECT_EQ(sheet.pageBreakCount(), 0);
    EXPECT_EQ(errorOf([&] { (void)sheet.pageBreakRow(1); }), 9);
    for (std::int32_t row = 1; row <= 100; ++row)
        sheet.setCellNumber(row, 1, row);
    EXPECT_EQ(sheet.pageBreakCount(), 1); // portrait: 52 rows of 13.8 pt a page
    EXPECT_EQ(sheet.pageBreakRow(1), 53);
    EXPECT_EQ(errorOf([&] { (void)sheet.pageBreakRow(2); }), 9);
    EXPECT_EQ(errorOf([&] { (void)sheet.pageBreakRow(0); }), 9);

    sheet.setOrientation(page_setup::Orientation::Landscape); // landscape: 35 rows a page
    EXPECT_EQ(sheet.pageBreakRows(), (std::vector<std::int32_t>{36, 71}));
    EXPECT_EQ(errorOf([&] { sheet.setOrientation(static_cast<page_setup::Orientation>(3)); }), 1004);
    EXPECT_EQ(sheet.orientation(), page_setup::Orientation::Landscape);
}

TEST(WorksheetPageBreaks, SeeInsertedRowsAndTallerRows) {
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    for (std::int32_t row = 1; row <= 40; ++row)
        sheet.setCellText(row, 1, u"r");
    ASSERT_EQ(sheet.pageBreakRows(), std::vector<std::int32_t>{36});

    sheet.insertRow(37); // a heading below the break, as the repeated headings do
    sheet.setCellText(37, 1, u"Legend");
    EXPECT_EQ(sheet.pageBreakRows(), std::vector<std::int32_t>{36});
    EXPECT_EQ(sheet.lastRow(), 41);

    sheet.insertRow(1); // the rows move down under a break that stays where a page is full
    EXPECT_EQ(sheet.pageBreakRows(), std::vector<std::int32_t>{36});
    EXPECT_EQ(sheet.cellText(38, 1), u"Legend");

    sheet.setWrapText(true);
    sheet.setColumnWidth(1, u"3");
    sheet.setCellText(2, 1, u"aa bb cc"); // three lines
    ASSERT_DOUBLE_EQ(sheet.rowHeightPoints(2), 37.5);
    EXPECT_EQ(sheet.pageBreakRows(), std::vector<std::int32_t>{34});
}

TEST(WorksheetPageBreaks, FollowTheScaleThatFitsThePrintAreaToThePageWidth) {
    Worksheet sheet; // portrait
    for (std::int32_t row = 1; row <= 200; ++row)
        sheet.setCellText(row, 1, u"r");
    EXPECT_EQ(sheet.printScale(), 1.0);
    EXPECT_EQ(sheet.pageBreakRows(), (std::vector<std::int32_t>{53, 105, 157}));

    // Both formats print at a whole percent that LibreOffice's wider idea of the columns (735.7 pt
    // for the six of the window, 5.55 pt a stored character) fits too: the .xlsx stores it, and
    // LibreOffice fits an .xls to the page width at the same percent (not at the 71 % that the
    // window's 696 pt of pixel widths would give in portrait).
    const std::u16string widths[] = {u"10", u"17.71", u"31.29", u"28.29", u"13", u"28"};
    // Breaks made before the widths were set give way to those of the new scale.
    for (std::int32_t column = 1; column <= 6; ++column)
        sheet.setColumnWidth(column, widths[column - 1]);
    EXPECT_EQ(sheet.pageBreakRows(), (std::vector<std::int32_t>{80, 159}));
    // One-line rows take 13.8 pt in an .xls and 13.5 in an .xlsx.
    struct Case {
        page_setup::Orientation orientation;
        bool seventhColumn;
        int percent;
        std::vector<std::int32_t> xlsBreaks;
        std::vector<std::int32_t> xlsxBreaks;
    };
    const Case cases[] = {
        // 741.09 pt hold 735.7: 35 rows of 13.8 pt a page, 36 of 13.5 pt (486 pt)
        {page_setup::Orientation::Landscape, false, 100, {36, 71, 106, 141, 176}, {37, 73, 109, 145, 181}},
        // 494.48 / 737.0
        {page_setup::Orientation::Portrait, false, 67, {80, 159}, {81, 161}},
        // a column of 64 pixels more: 786.6 pt
        {page_setup::Orientation::Landscape, true, 94, {38, 75, 112, 149, 186}, {39, 77, 115, 153, 191}},
        {page_setup::Orientation::Portrait, true, 62, {86, 171}, {88, 175}},
    };
    for (const auto format : {page_setup::FileFormat::Excel97, page_setup::FileFormat::OfficeOpenXml}) {
        for (const Case& c : cases) {
            Worksheet fitted;
            fitted.setFileFormat(format);
            fitted.setOrientation(c.orientation);
            for (std::int32_t row = 1; row <= 200; ++row)
                fitted.setCellText(row, 1, u"r");
            for (std::int32_t column = 1; column <= 6; ++column)
                fitted.setColumnWidth(column, widths[column - 1]);
            // A cell in a seventh column, of the default 64 pixels, widens the print area.
            if (c.seventhColumn)
                fitted.setCellText(1, 7, u"x");
            const bool xls = format == page_setup::FileFormat::Excel97;
            const auto label = std::string(xls ? ".xls, " : ".xlsx, ") + (c.seventhColumn ? "seven" : "six") +
                               " columns, orientation " + std::to_string(static_cast<int>(c.orientation));
            EXPECT_EQ(fitted.fixedScalePercent(), c.percent) << label;
            EXPECT_DOUBLE_EQ(fitted.printScale(), c.percent / 100.0) << label;
            EXPECT_EQ(fitted.pageBreakRows(), xls ? c.xlsBreaks : c.xlsxBreaks) << label;
        }
    }
}

// The breaks a sheet keeps up to date as it changes must be those of paginating it afresh. The
// rows given a break of their own are followed alongside: they move down with inserted rows.
TEST(WorksheetPageBreaks, StayThoseOfAFreshFillThroughEveryChange) {
    enum class Change { Text, Number, Insert, Break, Bold, Width, Wrap, Orientation };
    struct Mix {
        std::vector<Change> changes; // drawn evenly
        std::size_t steps;
    };
    using enum Change;
    const std::vector<Mix> mixes = {
        {{Text, Text, Insert, Break}, 600},
        {{Text, Number, Insert, Insert, Break, Bold, Width, Wrap, Orientation}, 600},
        {{Insert, Text, Break}, 400},
    };
    const std::u16string words = u"one two three four five six seven eight nine ten eleven twelve";
    std::mt19937 random(1222);
    for (std::size_t mix = 0; mix < mixes.size(); ++mix) {
        Worksheet sheet;
        sheet.setWrapText(true);
        sheet.setColumnWidth(2, u"6");
        std::vector<std::int32_t> starts;
        for (std::int32_t row = 1; row <= 120; ++row)
            sheet.setCellText(row, 1 + row % 3, words.substr(0, random() % words.size()));
        for (std::size_t step = 0; step < mixes[mix].steps; ++step) {
            const auto row = static_cast<std::int32_t>(1 + random() % (sheet.lastRow() + 3));
            const auto column = static_cast<std::int32_t>(1 + random() % 3);
            switch (mixes[mix].changes[random() % mixes[mix].changes.size()]) {
            case Text:
                sheet.setCellText(row, column, words.substr(0, random() % words.size()));
                break;
            case Number:
                sheet.setCellNumber(row, column, row);
                break;
            case Insert:
                if (row <= sheet.lastRow())
                    for (auto& start : starts)
                        start += start >= row ? 1 : 0;
                sheet.insertRow(row);
                break;
            case Break:
                if (!std::binary_search(starts.begin(), starts.end(), row))
                    starts.insert(std::lower_bound(starts.begin(), starts.end(), row), row);
                sheet.addPageBreak(row);
                break;
            case Bold:
                sheet.setRowBold(row, random() % 2 == 0);
                break;
            case Width:
                sheet.setColumnWidth(column, random() % 2 == 0 ? u"4" : u"12.5");
                break;
            case Wrap:
                sheet.setWrapText(!sheet.wrapText());
                break;
            case Orientation:
                sheet.setOrientation(sheet.orientation() == page_setup::Orientation::Portrait
                                         ? page_setup::Orientation::Landscape
                                         : page_setup::Orientation::Portrait);
                break;
            }
            // Some changes come in runs with no question between them, as a heading's do.
            if (random() % 3 == 0)
                continue;
            std::vector<double> heights;
            for (std::int32_t each = 1; each <= sheet.lastRow(); ++each)
                heights.push_back(sheet.rowHeightPoints(each));
            const auto expected = pagination::pageBreaks(heights, sheet.orientation(), starts);
            // The sheet paginates only as far as it is asked: a question about one break, or whether
            // there is any, comes before the whole list now and then.
            if (random() % 2 == 0) {
                ASSERT_EQ(sheet.hasPageBreaks(), !expected.empty()) << "mix " << mix << ", step " << step;
                const auto n = static_cast<std::int32_t>(1 + random() % (expected.size() + 2));
                if (static_cast<std::size_t>(n) <= expected.size())
                    ASSERT_EQ(sheet.pageBreakRow(n), expected[static_cast<std::size_t>(n - 1)]);
                else
                    ASSERT_EQ(errorOf([&] { (void)sheet.pageBreakRow(n); }), 9);
                if (random() % 2 == 0)
                    continue;
            }
            ASSERT_EQ(sheet.pageBreakRows(), expected) << "mix " << mix << ", step " << step;
            ASSERT_EQ(sheet.pageBreakCount(), static_cast<std::int32_t>(expected.size()));
        }
    }
}

} // namespace
} // namespace zelnor::workbook
