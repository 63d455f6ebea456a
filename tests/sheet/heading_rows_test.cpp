#include "base/run_error.h"
#include "base/unicode.h"
#include "sheet/heading_rows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using zelnor::base::RunError;
using zelnor::sheet::GetPageBreakRow;
using zelnor::sheet::HeadingStyle;
using zelnor::sheet::RepeatHeadings;
using zelnor::sheet::WriteHeading;
using zelnor::workbook::Worksheet;

namespace {

const std::vector<std::u16string> kHeadings{u"Legend",          u"Form Name",     u"Control Name",
                                            u"Control Caption", u"Control Index", u"Tool Tip Text"};

HeadingStyle defaultStyle(bool bold = true) {
    return HeadingStyle{bold, {u"10", u"17.71", u"31.29", u"28.29", u"13", u"28"}};
}

std::vector<std::u16string> rowTexts(const Worksheet& sheet, std::int32_t row) {
    std::vector<std::u16string> texts;
    for (std::int32_t column = 1; column <= 6; ++column)
        texts.push_back(sheet.cellText(row, column));
    return texts;
}

// A heading in row 1 and `count` data rows below it, numbered in column 1 and named in column 3;
// with `tallEvery`, every such row holds a caption that wraps onto several lines.
Worksheet sheetWithRows(std::int32_t count, std::int32_t tallEvery = 0) {
    Worksheet sheet;
    sheet.setWrapText(tallEvery > 0);
    WriteHeading(sheet, 1, defaultStyle());
    for (std::int32_t row = 2; row <= count + 1; ++row) {
        sheet.setCellNumber(row, 1, row - 2);
        sheet.setCellText(row, 3, u"control" + zelnor::base::fromUtf8(std::to_string(row - 2)));
        if (tallEvery > 0 && row % tallEvery == 0) {
            std::u16string caption;
            for (int word = 0; word < 12; ++word)
                caption += u"with a longer text ";
            sheet.setCellText(row, 4, caption);
        }
    }
    return sheet;
}

} // namespace

TEST(WriteHeading, WritesTheSixHeadingsAndWidthsBoldOnlyWhenAsked) {
    Worksheet bold;
    WriteHeading(bold, 3, defaultStyle(true));
    EXPECT_EQ(rowTexts(bold, 3), kHeadings);
    EXPECT_TRUE(bold.rowBold(3));
    const double widths[] = {10, 17.71, 31.29, 28.29, 13, 28};
    for (std::int32_t column = 1; column <= 6; ++column)
        EXPECT_DOUBLE_EQ(bold.columnWidth(column), widths[column - 1]);

    Worksheet plain;
    WriteHeading(plain, 1, defaultStyle(false));
    EXPECT_EQ(rowTexts(plain, 1), kHeadings);
    EXPECT_FALSE(plain.rowBold(1));
}

TEST(WriteHeading, ARejectedWidthStopsItWithWhatCameBeforeInPlace) {
    Worksheet sheet;
    HeadingStyle style = defaultStyle();
    style.columnWidths[2] = u"wide";
    try {
        WriteHeading(sheet, 1, style);
        FAIL() << "a width that is no number was accepted";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 1004);
    }
    EXPECT_EQ(sheet.cellText(1, 3), u"Control Name");
    EXPECT_EQ(sheet.cellText(1, 4), u"");
    EXPECT_TRUE(sheet.hasColumnWidth(2));
    EXPECT_FALSE(sheet.hasColumnWidth(3));
}

TEST(GetPageBreakRow, GivesZeroWithoutBreaksAndTheBreakRowOtherwise) {
    const Worksheet small = sheetWithRows(3);
    EXPECT_EQ(GetPageBreakRow(small, 1), 0);
    EXPECT_EQ(GetPageBreakRow(small, 7), 0);

    const Worksheet large = sheetWithRows(200);
    const auto breaks = large.pageBreakRows();
    ASSERT_GE(breaks.size(), 2u);
    EXPECT_EQ(GetPageBreakRow(large, 1), breaks[0]);
    EXPECT_EQ(GetPageBreakRow(large, 2), breaks[1]);
    EXPECT_THROW(GetPageBreakRow(large, static_cast<zelnor::base::Int16>(breaks.size() + 1)), RunError);
}

void checkHeadingsBeginEveryPage(std::int32_t tallEvery);

TEST(RepeatHeadings, LeavesASheetWithoutBreaksUnchanged) {
    Worksheet sheet = sheetWithRows(3);
    const auto repeated = RepeatHeadings(sheet, defaultStyle());
    EXPECT_FALSE(repeated.sheetFull);
    EXPECT_EQ(repeated.lastHeadingRow, 1);
    EXPECT_EQ(sheet.lastRow(), 4);
    EXPECT_EQ(sheet.cellText(4, 3), u"control2");
}

TEST(RepeatHeadings, PutsTheHeadingAtTheTopOfEveryFollowingPage) {
    // With rows of one line, and with tall rows that begin pages where a heading alone would still
    // fit on the page before.
    for (const std::int32_t tallEvery : {0, 7}) {
        SCOPED_TRACE(tallEvery);
        checkHeadingsBeginEveryPage(tallEvery);
    }
}

void checkHeadingsBeginEveryPage(std::int32_t tallEvery) {
    constexpr std::int32_t kDataRows = 300;
    Worksheet sheet = sheetWithRows(kDataRows, tallEvery);
    const auto repeated = RepeatHeadings(sheet, defaultStyle());

    const auto breaks = sheet.pageBreakRows();
    EXPECT_FALSE(repeated.sheetFull);
    EXPECT_EQ(repeated.lastHeadingRow, breaks.back());
    ASSERT_GE(breaks.size(), 3u);
    for (const auto row : breaks) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rowTexts(sheet, row), kHeadings);
        EXPECT_TRUE(sheet.rowBold(row));
        EXPECT_NE(sheet.cellText(row - 1, 1), u"Legend");
    }
    // The data keeps its order, each row moved down by the headings above it, and
    // no heading stands anywhere but at the top of a page.
    std::int32_t next = 0;
    std::int32_t headings = 0;
    std::int32_t blanks = 0;
    for (std::int32_t row = 1; row <= sheet.lastRow(); ++row) {
        if (sheet.cellText(row, 1) == u"Legend") {
            ++headings;
            continue;
        }
        if (sheet.cellText(row, 1).empty()) {
            ++blanks;
            continue;
        }
        ASSERT_EQ(sheet.cellText(row, 3), u"control" + zelnor::base::fromUtf8(std::to_string(next))) << row;
        ++next;
    }
    EXPECT_EQ(next, kDataRows);
    EXPECT_EQ(headings, static_cast<std::int32_t>(breaks.size()) + 1);
    EXPECT_EQ(blanks, 0) << "no blank row stands among the data";
}

TEST(RepeatHeadings, EndsSilentlyAtAWidthItCannotSet) {
    Worksheet sheet = sheetWithRows(300);
    const auto firstBreak = sheet.pageBreakRows().at(0);
    HeadingStyle style = defaultStyle();
    style.columnWidths[1] = u"-1";
    EXPECT_FALSE(RepeatHeadings(sheet, style).sheetFull) << "a width, not the rows, ended it";
    // The first repeated heading got as far as the rejected width; nothing came after it.
    EXPECT_EQ(sheet.cellText(firstBreak, 2), u"Form Name");
    EXPECT_EQ(sheet.cellText(firstBreak, 3), u"");
    EXPECT_EQ(sheet.lastRow(), 302);
}

namespace {

// What a sheet shows, row by row: the six texts and whether the row is bold, then its page breaks.
struct SheetContent {
    std::vector<std::vector<std::u16string>> rows;
    std::vector<bool> bold;
    std::vector<std::int32_t> breaks;
    bool operator==(const SheetContent&) const = default;
};

SheetContent contentOf(const Worksheet& sheet) {
    SheetContent content;
    for (std::int32_t row = 1; row <= sheet.lastRow(); ++row) {
        content.rows.push_back(rowTexts(sheet, row));
        content.bold.push_back(sheet.rowBold(row));
    }
    content.breaks = sheet.pageBreakRows();
    return content;
}

// A worksheet made afresh from a content and the rows given a break of their own, so that its
// pagination starts from nothing.
Worksheet freshSheet(const SheetContent& content, const std::vector<std::int32_t>& starts, bool wrap,
                     const HeadingStyle& style) {
    Worksheet sheet;
    sheet.setWrapText(wrap);
    for (std::int32_t column = 1; column <= 6; ++column)
        sheet.setColumnWidth(column, style.columnWidths[static_cast<std::size_t>(column - 1)]);
    for (std::size_t row = 0; row < content.rows.size(); ++row) {
        const auto number = static_cast<std::int32_t>(row + 1);
        for (std::int32_t column = 1; column <= 6; ++column)
            if (const auto& text = content.rows[row][static_cast<std::size_t>(column - 1)]; !text.empty())
                sheet.setCellText(number, column, text);
        if (content.bold[row])
            sheet.setRowBold(number, true);
    }
    for (const auto row : starts)
        sheet.addPageBreak(row);
    return sheet;
}

} // namespace

// The procedure step by step on plain rows, every page break taken from a sheet paginated afresh:
// what RepeatHeadings leaves must be exactly that, though it paginates only as far as each question
// needs and inserts in place.
TEST(RepeatHeadings, LeavesWhatTheStepByStepProcedureLeavesOnAFreshSheetEachTime) {
    for (const auto& [rows, tallEvery] : {std::pair{40, 0}, {300, 0}, {300, 3}, {700, 7}, {120, 2}}) {
        SCOPED_TRACE(std::to_string(rows) + " rows, tall every " + std::to_string(tallEvery));
        const HeadingStyle style = defaultStyle();
        Worksheet sheet = sheetWithRows(rows, tallEvery);
        SheetContent plain = contentOf(sheet);
        std::vector<std::int32_t> starts;
        for (std::size_t page = 1;; ++page) {
            const auto breaks = freshSheet(plain, starts, tallEvery > 0, style).pageBreakRows();
            if (page > breaks.size())
                break;
            const auto row = breaks[page - 1];
            plain.rows.insert(plain.rows.begin() + (row - 1), kHeadings);
            plain.bold.insert(plain.bold.begin() + (row - 1), true);
            for (auto& start : starts)
                start += start >= row ? 1 : 0;
            starts.insert(std::lower_bound(starts.begin(), starts.end(), row), row);
        }
        plain.breaks = freshSheet(plain, starts, tallEvery > 0, style).pageBreakRows();

        RepeatHeadings(sheet, style);
        EXPECT_TRUE(contentOf(sheet) == plain);
        // A portrait page of one-line rows at 67 % holds 79.
        EXPECT_GE(plain.breaks.size(), rows / 80u) << "the sheets have pages to repeat the heading on";
    }
}

// Near the last row a sheet can hold, the repetition ends when an inserted heading would push a row
// past it, as the same procedure asking for the whole count of breaks every time ends there.
TEST(RepeatHeadings, EndsAtTheLastRowAsTheProcedureCountingEveryBreakDoes) {
    const HeadingStyle style = defaultStyle();
    Worksheet sheet = sheetWithRows(32000, 5);
    Worksheet counted = sheet;
    const auto repeated = RepeatHeadings(sheet, style);
    try {
        for (zelnor::base::Int16 page = 1;; zelnor::base::increment(page)) {
            if (counted.pageBreakCount() == 0)
                break;
            const auto row = counted.pageBreakRow(page);
            counted.insertRow(row);
            WriteHeading(counted, row, style);
            counted.addPageBreak(row);
        }
    } catch (const RunError&) {
    }
    EXPECT_EQ(sheet.lastRow(), 32767);
    EXPECT_TRUE(contentOf(sheet) == contentOf(counted));
    // It tells that it ran out of rows, and where the last heading stands.
    EXPECT_TRUE(repeated.sheetFull);
    std::int32_t lastHeading = 1;
    for (std::int32_t row = 2; row <= sheet.lastRow(); ++row)
        if (rowTexts(sheet, row) == kHeadings)
            lastHeading = row;
    EXPECT_GT(lastHeading, 1);
    EXPECT_EQ(repeated.lastHeadingRow, lastHeading);
}
