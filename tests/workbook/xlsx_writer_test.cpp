// Office Open XML files read back by openpyxl and xlrd.
#include "tests/support/json_quoted.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"
#include "workbook/save_workbook.h"
#include "workbook/xlsx/xlsx_writer.h"

#include <charconv>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelnor::workbook {
namespace {

using test::jsonQuoted;

// A cell as the reader script reports it: "s" and the JSON text, or "n" and Python's repr.
std::string expectedCell(const CellValue& value) {
    if (const auto* text = std::get_if<std::u16string>(&value))
        return "s " + jsonQuoted(*text);
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value)).ptr;
    std::string number(buffer, end);
    if (number.find_first_of(".e") == std::string::npos)
        number += ".0";
    return "n " + number;
}

std::string joined(const std::vector<std::int32_t>& rows) {
    std::string text;
    for (const auto row : rows)
        text += (text.empty() ? "" : " ") + std::to_string(row);
    return text;
}

std::string key(const char* what, std::int32_t row, std::int32_t column) {
    return std::string(what) + " " + std::to_string(row) + " " + std::to_string(column);
}

// A sheet as a spreadsheet run leaves it: a bold heading row, six widths, wrapped text, numbers in
// column 1 and texts of every kind, some long enough to need several lines.
Worksheet exportLikeSheet() {
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    sheet.setWrapText(true);
    sheet.setRowBold(1, true);
    const std::u16string headings[] = {u"Legend",          u"Form Name",     u"Control Name",
                                       u"Control Caption", u"Control Index", u"Tool Tip Text"};
    const std::u16string widths[] = {u"7", u"12.5", u"15", u"30", u"6", u"20"};
    for (std::int32_t column = 1; column <= 6; ++column) {
        sheet.setCellText(1, column, headings[column - 1]);
        sheet.setColumnWidth(column, widths[column - 1]);
    }
    const std::u16string captions[] = {
        u"=SUM(A1)",
        u"@x",
        u"+1",
        u"-2",
        u"  spaced  ",
        u"\u0627\u0644\u0639\u0631\u0628\u064a\u0629",
        u"\u6f22\u5b57\u3068\u304b\u306a",
        u"\U0001F600 smile",
        u"two\nlines",
        u"quote \"\" inside",
        u"a caption long enough to take three or four lines in its column of thirty characters",
    };
    std::int32_t row = 2;
    for (int entry = 0; entry < 120; ++entry, ++row) {
        sheet.setCellNumber(row, 1, entry);
        sheet.setCellText(row, 2, u"frmMain");
        sheet.setCellText(row, 3, u"cmdButton" + std::u16string(1, static_cast<char16_t>(u'A' + entry % 26)));
        sheet.setCellText(row, 4, captions[entry % std::size(captions)]);
        sheet.setCellText(row, 5, u"  " + std::u16string(1, static_cast<char16_t>(u'0' + entry % 10)));
        if (entry % 3 == 0)
            sheet.setCellText(row, 6, u"A tool tip that wraps onto a second line");
    }
    sheet.setCellText(2, 1, u"Form Name");
    return sheet;
}

TEST(ReadersXlsx, OpenpyxlAndXlrdReadTheCellsFormatsAndLayoutTheEngineHolds) {
    test::TemporaryFolder folder;
    const Worksheet sheet = exportLikeSheet();
    const auto path = folder / "export.xlsx";
    writeXlsx(sheet, path);
    const auto openpyxl = test::runReader("describe_workbook.py", {"openpyxl", path});
    const auto xlrd = test::runReader("describe_workbook.py", {"xlrd", path});

    for (std::int32_t row = 1; row <= sheet.lastRow(); ++row) {
        for (std::int32_t column = 1; column <= sheet.lastColumn(); ++column) {
            const CellValue value = sheet.cellValue(row, column);
            const auto cell = key("cell", row, column);
            if (std::holds_alternative<std::monostate>(value)) {
                EXPECT_FALSE(openpyxl.has(cell)) << cell;
                continue;
            }
            EXPECT_EQ(openpyxl[cell], expectedCell(value)) << cell;
            EXPECT_EQ(xlrd[cell], expectedCell(value)) << cell;
            EXPECT_EQ(openpyxl[key("bold", row, column)], row == 1 ? "1" : "0") << cell;
            EXPECT_EQ(openpyxl[key("wrap", row, column)], "1") << cell;
            EXPECT_EQ(openpyxl[key("font", row, column)], "Calibri 11") << cell;
        }
        // Every row has its own height, so that the reader's pages are the engine's.
        char height[32];
        std::snprintf(height, sizeof height, "%g", sheet.rowHeightPoints(row));
        EXPECT_EQ(openpyxl["height " + std::to_string(row)], height) << "row " << row;
    }
    const double widths[] = {7, 12.5, 15, 30, 6, 20};
    for (std::int32_t column = 1; column <= 6; ++column)
        EXPECT_NEAR(openpyxl.number("width " + std::to_string(column)), widths[column - 1], 1.0 / 7)
            << "column " << column;

    ASSERT_GE(sheet.pageBreakCount(), 3);
    EXPECT_EQ(openpyxl["breaks"], joined(sheet.pageBreakRows()));
    EXPECT_EQ(openpyxl["manual breaks"], std::to_string(sheet.pageBreakCount()));
    EXPECT_EQ(openpyxl["formulas"], "0");

    EXPECT_EQ(openpyxl["paper"], "9");
    EXPECT_EQ(openpyxl["orientation"], "landscape");
    // A fixed scale, not fit-to-width, so that every reader prints at the scale of the breaks.
    EXPECT_EQ(openpyxl["scale"], std::to_string(sheet.fixedScalePercent()));
    EXPECT_DOUBLE_EQ(sheet.printScale(), sheet.fixedScalePercent() / 100.0);
    EXPECT_EQ(openpyxl["fit to page"], "0");
    EXPECT_EQ(openpyxl["print area"], "[\"$A$1:$F$" + std::to_string(sheet.lastRow()) + "\"]");
    // Every column right of the print area is hidden, so that gnumeric prints none of them.
    EXPECT_EQ(openpyxl["hidden columns"], "7-16384");
    EXPECT_EQ(openpyxl["empty header and footer"], "1");
    // Breaks count from 1 (the row a page begins with), column breaks from 0 (the column before).
    std::vector<std::int32_t> beforeBreaks;
    for (const auto row : sheet.pageBreakRows())
        beforeBreaks.push_back(row - 1);
    EXPECT_EQ(openpyxl["column breaks"], joined(beforeBreaks));
    EXPECT_EQ(openpyxl["margin left"], "0.7");
    EXPECT_EQ(openpyxl["margin right"], "0.7");
    EXPECT_EQ(openpyxl["margin top"], "0.75");
    EXPECT_EQ(openpyxl["margin bottom"], "0.75");
    EXPECT_EQ(openpyxl["margin header"], "0.75");
    EXPECT_EQ(openpyxl["margin footer"], "0.75");
    EXPECT_EQ(openpyxl["header text"], "\"\"");
    EXPECT_EQ(openpyxl["print titles"], "\"\"");
}

TEST(ReadersXlsx, APortraitSheetWithoutWrapOrBoldHasNeither) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"Legend");
    sheet.setCellText(2, 3, u"a text far too long for its column that stays on one line");
    sheet.setCellNumber(3, 1, 2.5);
    const auto path = folder / "plain.xlsx";
    writeXlsx(sheet, path);
    const auto openpyxl = test::runReader("describe_workbook.py", {"openpyxl", path});
    EXPECT_EQ(openpyxl["orientation"], "portrait");
    EXPECT_EQ(openpyxl["paper"], "9");
    EXPECT_EQ(openpyxl["cell 3 1"], "n 2.5");
    for (const char* cell : {"1 1", "2 3", "3 1"}) {
        EXPECT_EQ(openpyxl[std::string("bold ") + cell], "0");
        EXPECT_EQ(openpyxl[std::string("wrap ") + cell], "0");
    }
    // Rows of one line in the default font, wrapped or not, take LibreOffice's optimal height.
    for (const char* row : {"1", "2", "3"})
        EXPECT_EQ(openpyxl[std::string("height ") + row], "13.8");
    EXPECT_FALSE(openpyxl.has("width 1"));
    EXPECT_EQ(openpyxl["breaks"], "");
    EXPECT_EQ(openpyxl["hidden columns"], "4-16384");
}

TEST(ReadersXlsx, TextsThatXmlCannotCarryPlainlyComeBackUnchanged) {
    // xlrd decodes the "_xHHHH_" escapes of Office Open XML as Excel does (openpyxl leaves them).
    const std::vector<std::u16string> texts = {
        u"_x0041_",
        u"_X00e9_ and _x12_",
        u"a\x01"
        u"b",
        u"bell\x07",
        u"\uFFFE\uFFFF",
        u"tab\there",
        u"_x005F_",
        u"_xFFFe\r",
        u"_x0041\x03 then _X0042",
        std::u16string(u"a\0b", 3),
    };
    test::TemporaryFolder folder;
    Worksheet sheet;
    for (std::size_t i = 0; i < texts.size(); ++i)
        sheet.setCellText(static_cast<std::int32_t>(i + 1), 1, texts[i]);
    const auto path = folder / "escapes.xlsx";
    writeXlsx(sheet, path);
    const auto xlrd = test::runReader("describe_workbook.py", {"xlrd", path});
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(xlrd[key("cell", static_cast<std::int32_t>(i + 1), 1)], expectedCell(texts[i])) << i;
}

std::u16string repeated(std::u16string_view piece, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(ReadersXlsx, TextsWhoseEscapedFormIsPastTheLibrarysLimitComeBackUnchanged) {
    // libxlsxwriter refuses more than 32,767 characters in the form the writer hands it, where
    // "_x0041_" takes 13 ("_x005F_x0041_"), U+FFFF and U+0000 seven. xlrd decodes those escapes as
    // Excel does; openpyxl gives the inline text as it stands in the file.
    struct Case {
        std::int32_t row;
        std::int32_t column;
        std::u16string text;
        std::u16string inFile;
    };
    const std::u16string escape = u"_x0041_";
    const std::u16string escapeInFile = u"_x005F_x0041_";
    const std::u16string controls(u"\x01\uFFFF\0_x0042_", 10);
    const std::u16string controlsInFile = u"_x0001__xFFFF__x0000__x005F_x0042_";
    const std::vector<Case> cases = {
        // 17,647 characters, 32,773 escaped.
        {1, 1, repeated(escape, 2521), repeated(escapeInFile, 2521)},
        // Exactly 32,767 escaped, which libxlsxwriter takes itself, and one more.
        {2, 1, repeated(escape, 2520) + u"abcdefg", repeated(escapeInFile, 2520) + u"abcdefg"},
        {2, 2, repeated(escape, 2520) + u"abcdefgh", repeated(escapeInFile, 2520) + u"abcdefgh"},
        // Two in one row, one of the longest text a cell holds.
        {3, 2, repeated(escape, 4681), repeated(escapeInFile, 4681)},
        {3, 3, u"  a & b < c > d\t" + repeated(escape, 2600) + u"<&> ",
         u"  a & b < c > d\t" + repeated(escapeInFile, 2600) + u"<&> "},
        {4, 1, repeated(controls, 3276) + u"abcdefg", repeated(controlsInFile, 3276) + u"abcdefg"},
        {5, 6, u"_x0041_ & <short>", u"_x005F_x0041_ & <short>"},
    };
    ASSERT_EQ(cases[3].text.size(), kMaxCellTextLength);
    ASSERT_EQ(cases[5].text.size(), kMaxCellTextLength);
    Worksheet sheet;
    for (const auto& c : cases)
        sheet.setCellText(c.row, c.column, c.text);
    sheet.setCellNumber(6, 1, 42);
    test::TemporaryFolder folder;
    const auto path = folder.write("long.xlsx", "an older workbook");
    saveWorkbook(sheet, path);

    const auto xlrd = test::runReader("describe_workbook.py", {"xlrd", path});
    const auto openpyxl = test::runReader("describe_workbook.py", {"openpyxl", path});
    for (const auto& c : cases) {
        const auto cell = key("cell", c.row, c.column);
        EXPECT_EQ(xlrd[cell], expectedCell(c.text)) << cell;
        EXPECT_EQ(openpyxl[cell], expectedCell(c.inFile)) << cell;
    }
    EXPECT_EQ(openpyxl["cell 6 1"], "n 42.0");
    EXPECT_EQ(openpyxl["formulas"], "0");
}

TEST(ReadersXlsx, KeepTheFirstBreaksWhenThereAreMoreThanTheFileHolds) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    for (std::int32_t row = 1; row <= 32767; ++row)
        sheet.setCellNumber(row, 1, row);
    // Pages of 20 rows: more than the 1,023 breaks the file holds.
    for (std::int32_t row = 21; row <= 32767; row += 20)
        sheet.addPageBreak(row);
    const auto breaks = sheet.pageBreakRows();
    ASSERT_GT(breaks.size(), 1023u);
    const auto path = folder / "long.xlsx";
    saveWorkbook(sheet, path);
    const auto openpyxl = test::runReader("describe_workbook.py", {"openpyxl", path});
    EXPECT_EQ(openpyxl["manual breaks"], "1023");
    EXPECT_EQ(openpyxl["breaks"], joined(std::vector<std::int32_t>(breaks.begin(), breaks.begin() + 1023)));
    EXPECT_EQ(openpyxl["cell 32767 1"], "n 32767.0");
}

TEST(ReadersXlsx, MirrorsNoBreakThatWouldSplitThePrintedColumns) {
    // Rows of the tallest height hold a page each, so pages begin within the first six rows; as
    // column breaks those would cut the print area A:F apart in every reader but gnumeric.
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    sheet.setWrapText(true);
    std::u16string tall;
    for (int line = 0; line < 40; ++line)
        tall += u"line\n";
    for (std::int32_t row = 1; row <= 12; ++row)
        for (std::int32_t column = 1; column <= 6; ++column)
            sheet.setCellText(row, column, tall);
    const auto rows = sheet.pageBreakRows();
    ASSERT_FALSE(rows.empty());
    ASSERT_LE(rows.front(), 6);
    std::vector<std::int32_t> outsideTheColumns;
    for (const auto row : rows)
        if (row - 1 >= 6)
            outsideTheColumns.push_back(row - 1);
    test::TemporaryFolder folder;
    const auto path = folder / "tall.xlsx";
    saveWorkbook(sheet, path);
    const auto openpyxl = test::runReader("describe_workbook.py", {"openpyxl", path});
    EXPECT_EQ(openpyxl["breaks"], joined(rows));
    EXPECT_EQ(openpyxl["column breaks"], joined(outsideTheColumns));
}

// Column 1 of every row below the heading holds a mark "R" and the row's number in four digits, so
// that the printed text tells which row each page begins with.
std::string markOf(std::int32_t row) {
    const std::string digits = std::to_string(row);
    return "R" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

Worksheet markedSheet(int orientation, const std::vector<std::u16string>& widths) {
    Worksheet sheet = exportLikeSheet();
    sheet.setOrientation(static_cast<page_setup::Orientation>(orientation));
    for (std::int32_t column = 1; column <= 6; ++column)
        sheet.setColumnWidth(column, widths[static_cast<std::size_t>(column - 1)]);
    for (std::int32_t row = 2; row <= sheet.lastRow(); ++row) {
        const std::string mark = markOf(row);
        sheet.setCellText(row, 1, std::u16string(mark.begin(), mark.end()));
    }
    return sheet;
}

TEST(LibreOfficeXlsx, PrintsA4PagesThatBeginWhereTheEnginesBreaksSay) {
    struct Book {
        std::string name;
        Worksheet sheet;
        std::string pageSize;
    };
    std::vector<Book> books;
    books.push_back(
        {"landscape", markedSheet(2, {u"7", u"12.5", u"15", u"30", u"6", u"20"}), "841.89 x 595."});
    books.push_back(
        {"portrait", markedSheet(1, {u"7", u"10", u"10", u"25", u"5", u"15"}), "x 841.89 pts (A4)"});

    test::TemporaryFolder folder;
    std::vector<std::string> files;
    for (const auto& book : books) {
        writeXlsx(book.sheet, folder / (book.name + ".xlsx"));
        files.push_back(folder / (book.name + ".xlsx"));
    }
    // One conversion for both files: LibreOffice's start is the slow part.
    test::convertWithLibreOffice(files, "pdf", folder.path().string(), folder / "profile");

    for (const auto& book : books) {
        SCOPED_TRACE(book.name);
        const auto pdf = folder / (book.name + ".pdf");
        const auto info = test::outputOf("pdfinfo", {pdf});
        const auto pageSize = info.substr(info.find("Page size:"));
        EXPECT_NE(pageSize.substr(0, pageSize.find('\n')).find(book.pageSize), std::string::npos) << pageSize;
        EXPECT_NE(pageSize.find("(A4)"), std::string::npos) << pageSize;

        const auto text = test::outputOf("pdftotext", {"-layout", pdf, "-"});
        std::vector<std::string> pages;
        for (std::size_t start = 0; start < text.size();) {
            auto end = text.find('\f', start);
            if (end == std::string::npos)
                end = text.size();
            pages.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const auto breaks = book.sheet.pageBreakRows();
        ASSERT_GE(breaks.size(), 2u);
        std::vector<std::int32_t> pageStarts = {1};
        pageStarts.insert(pageStarts.end(), breaks.begin(), breaks.end());
        ASSERT_EQ(pages.size(), pageStarts.size()) << "breaks " << joined(breaks);
        // The first mark printed on each page is the row the page should begin with (page 1
        // begins with the heading, so with the first mark below it).
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const auto first = pages[page].find('R');
            std::size_t at = first;
            while (at != std::string::npos &&
                   !(at + 5 <= pages[page].size() &&
                     std::isdigit(static_cast<unsigned char>(pages[page][at + 1])) &&
                     std::isdigit(static_cast<unsigned char>(pages[page][at + 4]))))
                at = pages[page].find('R', at + 1);
            ASSERT_NE(at, std::string::npos) << "page " << page + 1;
            const std::int32_t expected = page == 0 ? 2 : pageStarts[page];
            EXPECT_EQ(pages[page].substr(at, 5), markOf(expected)) << "page " << page + 1;
        }
    }
}

} // namespace
} // namespace zelnor::workbook
