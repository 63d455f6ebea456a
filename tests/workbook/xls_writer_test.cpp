/*
 * Builds worksheets in memory, saves them as .xls files in temporary folders and checks what
 * independent programs read back: Python scripts using xlrd, openpyxl and olefile, then gnumeric
 * and LibreOffice. The scripts print key and value lines that become ReaderFacts, and the small
 * key and value helpers here must spell them exactly as the scripts do. A key that was not printed
 * reads as "<missing>", which lets a test assert that something is absent. Expected page breaks
 * and many row heights come from the same Worksheet that was saved, so those checks compare the
 * file with the layout engine, not with fixed numbers.
 */
#include "base/run_error.h"
#include "base/unicode.h"
#include "tests/support/json_quoted.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"
#include "workbook/worksheet.h"
#include "workbook/xls/xls_writer.h"
#include "workbook/xlsx/xlsx_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelnor::workbook {
namespace {

using test::ReaderFacts;
using test::runReader;

using test::jsonQuoted;

// The prefix separates a text cell from a number cell, so the text "3" and the number 3 cannot
// compare equal. JSON quoting escapes line breaks, which keeps a value such as "two\nlines" on the
// single line that runReader expects for a fact.
std::string textFact(std::u16string_view text) {
    return "text " + jsonQuoted(text);
}

// Rows and columns count from 1, as in setCellText, so row 2 of column 1 is "cell 2 1".
std::string cellKey(int row, int column) {
    return "cell " + std::to_string(row) + " " + std::to_string(column);
}
std::string formatKey(int row, int column) {
    return "format " + std::to_string(row) + " " + std::to_string(column);
}

// Widens byte by byte, one char to one UTF-16 unit. This is right only for ASCII input; a UTF-8
// sequence would turn into several unrelated characters.
std::u16string ascii(const std::string& text) {
    return {text.begin(), text.end()};
}

// Saves to book.xls in the caller's folder, which a test may open again by that name afterwards,
// and returns the facts xlrd reports. Passing {} drops the default --cells option for tests that
// look only at sheet-wide facts. A reader that exits with an error throws out of runReader and
// ends the test.
ReaderFacts saveAndRead(const Worksheet& sheet, const test::TemporaryFolder& folder,
                        std::vector<std::string> options = {"--cells"}) {
    const std::string path = folder / "book.xls";
    writeXls(sheet, path);
    // The path goes in front of the options, giving the command line "read_xls.py <path> --cells".
    options.insert(options.begin(), path);
    ReaderFacts facts = runReader("read_xls.py", options);
    // xlrd warns about what it had to tolerate.
    for (const std::string& line : facts.otherLines)
        ADD_FAILURE() << "xlrd: " << line;
    return facts;
}

TEST(XlsWriter, CellValuesComeBackAsWrittenAndTextStaysText) {
    const std::u16string texts[] = {
        u"Form Name",
        u"Caf\u00e9 Gr\u00f6\u00dfe \u00a9",                              // Latin-1: stored compressed
        u"\u0646\u0645\u0648\u0630\u062c \u0631\u0626\u064a\u0633\u064a", // Arabic
        u"\u63a7\u4ef6\u540d\u79f0",                                      // Chinese
        u"smile \U0001F600 end",                                          // a character beyond 16 bits
        u"=SUM(A1)",
        u"@x",
        u"+1",
        u"'quoted",
        u"two\nlines",
    };
    // The ten texts fill column 1 from row 1, leaving row at 11 for the repeated "Form Name". Row
    // is not advanced after that, so it is also the expected row count.
    Worksheet sheet;
    int row = 1;
    for (const auto& text : texts)
        sheet.setCellText(row++, 1, text);
    sheet.setCellText(row, 1, u"Form Name"); // the same text again shares its string
    sheet.setCellNumber(1, 2, 3);
    sheet.setCellNumber(2, 2, 2.5);
    // Beyond the range of a 32-bit integer, so it cannot survive being stored as one.
    sheet.setCellNumber(3, 2, -1e10);
    sheet.setCellNumber(4, 2, 0);
    sheet.setCellText(5, 2, u"");

    test::TemporaryFolder folder;
    const ReaderFacts facts = saveAndRead(sheet, folder);
    EXPECT_EQ(facts["sheets"], "1");
    EXPECT_EQ(facts["rows"], std::to_string(row));
    for (int r = 1; r <= static_cast<int>(std::size(texts)); ++r)
        EXPECT_EQ(facts[cellKey(r, 1)], textFact(texts[r - 1])) << "row " << r;
    EXPECT_EQ(facts[cellKey(row, 1)], textFact(u"Form Name"));
    // Ten strings for eleven filled text cells: the repeat in row 11 adds none, and neither does
    // the empty text in column 2.
    EXPECT_EQ(facts["strings"], std::to_string(std::size(texts)));
    // xlrd hands back numbers as Python floats, hence 3.0 for a cell that was set to 3.
    EXPECT_EQ(facts[cellKey(1, 2)], "number 3.0");
    EXPECT_EQ(facts[cellKey(2, 2)], "number 2.5");
    EXPECT_EQ(facts[cellKey(3, 2)], "number -10000000000.0");
    EXPECT_EQ(facts[cellKey(4, 2)], "number 0.0");
    EXPECT_EQ(facts[cellKey(5, 2)], "<missing>"); // an empty text is an empty cell
}

TEST(XlsWriter, BoldRowsWrappedTextColumnWidthsAndRowHeights) {
    Worksheet sheet;
    sheet.setWrapText(true);
    // Element 0 belongs to column 1. The values cover a whole and a fractional width, the hidden
    // column, a very wide one and one narrower than a single digit.
    const std::u16string widths[] = {u"10", u"17.71", u"0", u"255", u"0.5"};
    for (int column = 1; column <= 5; ++column)
        sheet.setColumnWidth(column, widths[column - 1]);
    for (int column = 1; column <= 5; ++column)
        sheet.setCellText(1, column, u"Heading " + ascii(std::to_string(column)));
    sheet.setRowBold(1, true);
    sheet.setCellText(2, 1, u"A caption long enough to wrap over several lines in a narrow column");
    sheet.setCellNumber(2, 2, 7);
    sheet.setCellText(3, 2, u"short");

    test::TemporaryFolder folder;
    const ReaderFacts facts = saveAndRead(sheet, folder);
    // Font 5 is the bold one: FONT records skip index 4.
    EXPECT_EQ(facts[formatKey(1, 1)], "font 5 weight 700 bold 1 wrap 1");
    EXPECT_EQ(facts[formatKey(1, 5)], "font 5 weight 700 bold 1 wrap 1");
    EXPECT_EQ(facts[formatKey(2, 1)], "font 0 weight 400 bold 0 wrap 1");
    EXPECT_EQ(facts[formatKey(2, 2)], "font 0 weight 400 bold 0 wrap 1");

    // Widths in 1/256 of a digit including the 5-pixel padding of 7-pixel digits.
    EXPECT_EQ(facts["column width 1"], "2742 hidden 0");  // (70 + 5) px
    // 17.71 digits of 7 pixels are 123.97, rounded to 124. With padding that is 129 pixels, and
    // 129 * 256 / 7 = 4717.7 is stored without its fraction.
    EXPECT_EQ(facts["column width 2"], "4717 hidden 0");  // (124 + 5) px
    EXPECT_EQ(facts["column width 3"], "0 hidden 1");     // width 0 hides the column
    EXPECT_EQ(facts["column width 4"], "65462 hidden 0"); // (1785 + 5) px
    EXPECT_EQ(facts["column width 5"], "219 hidden 0");   // 6 px: below 1, the padding shrinks
    // Wrapped text covers the columns never given a width too, at the default width.
    EXPECT_EQ(facts["column width 6"], "2340 hidden 0");
    // Column 256 is the last one an .xls sheet has, so the default width must reach the edge of
    // the grid. 2340 corresponds to 64 pixels: 64 * 256 / 7 = 2340.57, cut to a whole number.
    EXPECT_EQ(facts["column width 256"], "2340 hidden 0");

    for (int row = 1; row <= 3; ++row) {
        // The file holds heights in twentieths of a point, so 13.8 points become 276. Rounding
        // matters because the floating-point product can land just under the whole number, and a
        // plain cast would then lose one.
        EXPECT_EQ(facts["row height " + std::to_string(row)],
                  std::to_string(static_cast<int>(std::lround(sheet.rowHeightPoints(row) * 20))))
            << "row " << row;
        EXPECT_EQ(facts["row custom " + std::to_string(row)], "1");
    }
    // Guards the loop above: if the caption stopped wrapping, the heights would still agree but no
    // multi-line row would have been compared.
    EXPECT_GT(sheet.rowHeightPoints(2), 15.0); // the long caption needs several lines
}

// The counterpart of the wrapped case: columns 1 and 3 must have no stored width at all, even
// though column 1 holds text, while bold still selects font 5 independently of wrapping.
TEST(XlsWriter, WithoutWrappedTextOnlyColumnsGivenAWidthAreStored) {
    Worksheet sheet;
    sheet.setColumnWidth(2, u"13");
    sheet.setCellText(1, 1, u"Heading");
    sheet.setRowBold(1, true);
    sheet.setCellText(2, 1, u"plain");

    test::TemporaryFolder folder;
    const ReaderFacts facts = saveAndRead(sheet, folder);
    EXPECT_EQ(facts[formatKey(1, 1)], "font 5 weight 700 bold 1 wrap 0");
    EXPECT_EQ(facts[formatKey(2, 1)], "font 0 weight 400 bold 0 wrap 0");
    EXPECT_EQ(facts["column width 1"], "<missing>");
    EXPECT_EQ(facts["column width 2"], "3510 hidden 0"); // (91 + 5) px
    EXPECT_EQ(facts["column width 3"], "<missing>");
    EXPECT_EQ(facts["row height 2"], "276"); // 13.8 pt: one line of the default font
}

TEST(XlsWriter, PageSetupIsA4FittedToThePageWidthWithTheFixedMarginsAndNoHeader) {
    // The cast below relies on 1 and 2 being the values of the portrait and landscape enumerators,
    // and the "portrait" fact is checked against the same numbers.
    for (const int orientation : {1, 2}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        Worksheet sheet;
        sheet.setOrientation(static_cast<page_setup::Orientation>(orientation));
        sheet.setCellText(1, 1, u"x");
        // With only two cells filled, at opposite corners, the print area has to span the whole
        // rectangle between them, blank cells included.
        sheet.setCellText(7, 3, u"last");
        test::TemporaryFolder folder;
        const ReaderFacts facts = saveAndRead(sheet, folder, {});
        EXPECT_EQ(facts["paper"], "9");
        EXPECT_EQ(facts["scale"], "100");
        EXPECT_EQ(facts["fit to page"], "1");
        EXPECT_EQ(facts["fit pages"], "1 0"); // one page wide, as many tall as needed
        EXPECT_EQ(facts["print area"], "sheet 0 rows 1-7 columns 1-3");
        EXPECT_EQ(facts["portrait"], orientation == 1 ? "1" : "0");
        // This flag must be clear: when it is set, readers ignore the paper size, scale and
        // orientation stored beside it.
        EXPECT_EQ(facts["no printer settings"], "0");
        EXPECT_EQ(facts["margin left"], "0.7");
        EXPECT_EQ(facts["margin right"], "0.7");
        EXPECT_EQ(facts["margin top"], "0.75");
        EXPECT_EQ(facts["margin bottom"], "0.75");
        EXPECT_EQ(facts["margin header"], "0.75");
        EXPECT_EQ(facts["margin footer"], "0.75");
        // An empty text, not a record without data.
        EXPECT_EQ(facts["header"], "\"000000\"");
        EXPECT_EQ(facts["footer"], "\"000000\"");
        // Seven short rows fit on one page, so no break may be written.
        EXPECT_EQ(facts["breaks"], "");
    }
}

// Spells break rows the way the reader prints them, separated by single spaces with none at the
// end. At most count rows are used, and a count beyond the list is harmless: {48, 95, 140} with
// count 2 gives "48 95".
std::string joined(const std::vector<std::int32_t>& rows, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < rows.size(); ++i)
        text += (i ? " " : "") + std::to_string(rows[i]);
    return text;
}

TEST(XlsWriter, ManualBreaksAreTheEnginesBreaks) {
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    sheet.setWrapText(true);
    sheet.setColumnWidth(1, u"10");
    // Every seventh row wraps and is taller, so rows differ in height and the breaks cannot be
    // found by counting a fixed number of rows per page.
    for (int row = 1; row <= 200; ++row)
        sheet.setCellText(row, 1, row % 7 == 0 ? u"a caption that wraps onto a second line or more" : u"x");
    const std::vector<std::int32_t> breaks = sheet.pageBreakRows();
    // Without this, an engine that found no breaks would match a file that stores none, and the
    // comparison would prove nothing.
    ASSERT_GE(breaks.size(), 3u);

    test::TemporaryFolder folder;
    EXPECT_EQ(saveAndRead(sheet, folder, {})["breaks"], joined(breaks, breaks.size()));
}

TEST(XlsWriter, KeepsTheFirst1026BreaksOnly) {
    // Rows taller than half a page: a break before every row.
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    sheet.setWrapText(true);
    sheet.setColumnWidth(1, u"1");
    // Sixty wide letters in a column one digit wide wrap onto many lines. A break before every row
    // except the first makes 1099, comfortably above the limit being tested.
    for (int row = 1; row <= 1100; ++row)
        sheet.setCellText(row, 1, std::u16string(60, u'w'));
    const std::vector<std::int32_t> breaks = sheet.pageBreakRows();
    // pageBreakRows is not cut to the limit itself, so it is the writer that has to drop the
    // surplus. With 1026 breaks or fewer that cut would go untested.
    ASSERT_GT(breaks.size(), 1026u);

    test::TemporaryFolder folder;
    EXPECT_EQ(saveAndRead(sheet, folder, {})["breaks"], joined(breaks, 1026));
}

TEST(XlsWriter, SharedStringsCarryOnAcrossContinueRecords) {
    Worksheet sheet;
    std::vector<std::u16string> texts;
    // The running number makes each label unique, so the file must hold 12003 strings including
    // the three long ones below. The dots vary the length from 0 to 40 extra characters, which
    // moves the record boundaries to different places within strings and their headers.
    for (int i = 0; i < 12000; ++i) {
        std::u16string text =
            ascii("Label" + std::string(static_cast<std::size_t>(i % 41), '.') + std::to_string(i));
        if (i % 3 == 1)
            text += u" \u8868\u5355"; // every third string is stored as UTF-16
        // The emoji is a surrogate pair, which also forces 16-bit storage on labels that would
        // otherwise be compressed.
        if (i % 97 == 0)
            text += u"\U0001F600";
        texts.push_back(text);
    }
    // Strings longer than one record: compressed, UTF-16 made of surrogate pairs only, and the
    // longest a cell holds.
    std::u16string longCompressed;
    for (int i = 0; i < 20000; ++i)
        longCompressed.push_back(static_cast<char16_t>(u'a' + i % 26));
    std::u16string longPairs;
    // 9000 pairs are 18000 units or 36000 bytes, more than four records of 8224 bytes, so the text
    // has to continue several times.
    for (int i = 0; i < 9000; ++i)
        longPairs += u"\U0001F600";
    texts.push_back(longCompressed);
    texts.push_back(longPairs);
    // The letter é is in Latin-1 and takes one byte in compressed form, so this longest string is
    // also a compressed one with a character above ASCII.
    texts.push_back(std::u16string(32767, u'\u00e9'));
    // Four strings go on each row: index 5 lands in row 2, column 2. The checking loop below
    // repeats this arithmetic and must change along with it.
    for (std::size_t i = 0; i < texts.size(); ++i)
        sheet.setCellText(static_cast<std::int32_t>(i / 4 + 1), static_cast<std::int32_t>(i % 4 + 1),
                          texts[i]);

    test::TemporaryFolder folder;
    const ReaderFacts facts = saveAndRead(sheet, folder);
    EXPECT_EQ(facts["strings"], std::to_string(texts.size()));
    int mismatches = 0;
    // Stops after five mismatches, because one string read from the wrong offset can spoil
    // thousands that follow it.
    for (std::size_t i = 0; i < texts.size() && mismatches < 5; ++i) {
        const int row = static_cast<int>(i / 4 + 1);
        const int column = static_cast<int>(i % 4 + 1);
        if (facts[cellKey(row, column)] != textFact(texts[i])) {
            ++mismatches;
            ADD_FAILURE() << "string " << i << " reads back as "
                          << facts[cellKey(row, column)].substr(0, 200);
        }
    }
}

TEST(XlsWriter, AStringMeetingTheEndOfTheFirstSstRecordStaysWhole) {
    // The SST record's first 8 data bytes are its counts; a compressed string of n characters takes
    // 3 + n bytes. The first string leaves `room` bytes for the second string's header and text.
    for (const bool wide : {false, true}) {
        // The second string's 3-byte header does not fit for room 0 to 2, fits exactly at 3, and
        // leaves 1 to 3 bytes for text from 4 on. For UTF-16, room 4 and 6 also leave half a unit
        // over.
        for (std::size_t room = 0; room <= 6; ++room) {
            SCOPED_TRACE((wide ? "UTF-16, room " : "compressed, room ") + std::to_string(room));
            Worksheet sheet;
            // With room 4 the first string has 8209 characters and takes 8212 bytes. Added to the
            // 8 bytes of counts, that fills 8220 of the record's 8224.
            const std::u16string first(8224 - 8 - 3 - room, u'f');
            const std::u16string second = wide ? u"شكل 😀 ش" : u"second text";
            sheet.setCellText(1, 1, first);
            sheet.setCellText(1, 2, second);
            // A third string shows that the reader is still at the right offset after the second
            // one has crossed or met the boundary.
            sheet.setCellText(1, 3, u"after");
            test::TemporaryFolder folder;
            const ReaderFacts facts = saveAndRead(sheet, folder);
            EXPECT_EQ(facts[cellKey(1, 1)], textFact(first));
            EXPECT_EQ(facts[cellKey(1, 2)], textFact(second));
            EXPECT_EQ(facts[cellKey(1, 3)], textFact(u"after"));
        }
    }
}

// A text cut in 16-bit units can hold half of a pair. xlrd refuses a whole workbook holding such a
// half and gnumeric drops its cells, so both writers store U+FFFD in its place; whole pairs stay.
TEST(BothWriters, StoreHalfASurrogatePairAsTheReplacementCharacter) {
    struct Case {
        std::u16string text;
        std::u16string stored;
    };
    const Case cases[] = {
        {u"ab\xD83D", u"ab\uFFFD"}, // a high half at the end
        {u"\xDE00"
         u"cd",
         u"\uFFFD"
         u"cd"},                            // a low half at the start
        {u"e\xD83Dz", u"e\uFFFDz"},         // a high half before a letter
        {u"\xDE00\xD83D", u"\uFFFD\uFFFD"}, // a low half, then a high one
        {u"f\U0001F600", u"f\U0001F600"},   // a whole pair
        {u"wide\u6f22\xD83D", u"wide\u6f22\uFFFD"},
    };
    Worksheet sheet;
    std::int32_t row = 1;
    for (const Case& c : cases)
        sheet.setCellText(row++, 1, c.text);
    // The same half-pair text twice shares one string.
    sheet.setCellText(row, 1, cases[0].text);

    test::TemporaryFolder folder;
    // Writes book.xls, which is named again below so that gnumeric reads the very file xlrd has
    // just accepted.
    const ReaderFacts xlrd = saveAndRead(sheet, folder);
    const std::string xls = folder / "book.xls";
    const std::string xlsx = folder / "halves.xlsx";
    writeXlsx(sheet, xlsx);
    const auto openpyxl = runReader("describe_workbook.py", {"openpyxl", xlsx});
    const auto xlrdXlsx = runReader("describe_workbook.py", {"xlrd", xlsx});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto r = static_cast<int>(i + 1);
        EXPECT_EQ(xlrd[cellKey(r, 1)], textFact(cases[i].stored));
        EXPECT_EQ(openpyxl[cellKey(r, 1)], "s " + jsonQuoted(cases[i].stored));
        EXPECT_EQ(xlrdXlsx[cellKey(r, 1)], "s " + jsonQuoted(cases[i].stored));
    }
    EXPECT_EQ(xlrd[cellKey(row, 1)], textFact(cases[0].stored));
    // Six cases have six different stored texts, and the repeat of the first in row 7 must not add
    // a seventh.
    EXPECT_EQ(xlrd["strings"], std::to_string(std::size(cases)));

    // gnumeric keeps every cell of both files.
    for (const std::string& workbook : {xls, xlsx}) {
        SCOPED_TRACE(workbook);
        // Appending to the full name gives book.xls.csv and halves.xlsx.csv; ssconvert picks CSV
        // output from the ending.
        const std::string csv = workbook + ".csv";
        // The timeout command ends a converter that hangs after 120 seconds, so it cannot block
        // the test run.
        test::outputOf("timeout", {"120", "/usr/bin/ssconvert", workbook, csv});
        // There is one column, and the texts contain no separators, quotes or line breaks, so a
        // CSV line is just the cell's bare text. A dropped cell would leave an empty line and fail
        // the comparison.
        std::string expected;
        for (const Case& c : cases)
            expected += base::toUtf8(c.stored) + "\n";
        expected += base::toUtf8(cases[0].stored) + "\n";
        EXPECT_EQ(test::outputOf("cat", {csv}), expected);
    }
}

// With no cells there are no strings, rows or print range to describe, yet the sheet and its page
// setup must still be written and open without a warning.
TEST(XlsWriter, AnEmptySheetStillMakesAWorkbook) {
    Worksheet sheet;
    test::TemporaryFolder folder;
    const ReaderFacts facts = saveAndRead(sheet, folder);
    EXPECT_EQ(facts["sheets"], "1");
    EXPECT_EQ(facts["rows"], "0");
    EXPECT_EQ(facts["paper"], "9");
}

TEST(XlsWriter, LargeSheetNeedsDifatSectorsAndStillOpens) {
    Worksheet sheet;
    sheet.setWrapText(true);
    for (int column = 1; column <= 6; ++column)
        sheet.setColumnWidth(column, u"28");
    // 192000 different captions, so sharing strings cannot shrink the file below the size the
    // assertion further down requires.
    for (int row = 1; row <= 32000; ++row)
        for (int column = 1; column <= 6; ++column)
            sheet.setCellText(row, column,
                              ascii("Row " + std::to_string(row) + " column " + std::to_string(column) +
                                    " caption text of some length"));
    test::TemporaryFolder folder;
    const std::string path = folder / "book.xls";
    writeXls(sheet, path);
    // 109 FAT sectors, the most the header lists, map 7,143,424 bytes.
    ASSERT_GT(std::filesystem::file_size(path), 109u * 128 * 512);

    // Checks the container on its own before xlrd reads the cells, so a broken sector chain shows
    // up separately from a broken workbook stream.
    const ReaderFacts container = runReader("read_compound.py", {path, "Workbook"});
    EXPECT_EQ(container["problem"], "<missing>");
    EXPECT_NE(container["difat sectors"], "0");
    // Cells are requested for three rows only. Rows 16000 and 32000 lie deep in the data, so
    // reading them correctly depends on long sector chains being followed in order.
    const ReaderFacts facts = runReader("read_xls.py", {path, "--rows", "1,16000,32000"});
    EXPECT_EQ(facts["rows"], "32000");
    EXPECT_EQ(facts["columns"], "6");
    EXPECT_EQ(facts[cellKey(32000, 6)], textFact(u"Row 32000 column 6 caption text of some length"));
    EXPECT_EQ(facts[cellKey(16000, 1)], textFact(u"Row 16000 column 1 caption text of some length"));
    EXPECT_EQ(facts["breaks"], joined(sheet.pageBreakRows(), 1026));
}

} // namespace
} // namespace zelnor::workbook

// LibreOffice reads the file with its own filter: the grid as CSV, and the printed pages as PDF.
namespace zelnor::workbook {
namespace {

// The document properties that spreadsheet programs write and strict readers expect: olefile
// parses both property sets (failing at any defect) and the creation time is SOURCE_DATE_EPOCH's
// when set, the time of the save otherwise. olefile reads the title's bytes, not its characters,
// so it is ASCII here; LibreOffice reads the characters below.
TEST(XlsWriterProperties, BothPropertySetsHoldTheApplicationTheCreationTimeAndTheTitle) {
    struct Case {
        const char* what;
        std::u16string title;
        const char* epoch; // nullptr: unset
        std::string created;
        std::string shownTitle;
    };
    // Counting a closing null, frmMain takes 16 bytes in UTF-16 and frmMain1 takes 18. Property
    // values are padded to four bytes, so one title needs padding and the other does not. With no
    // title the expected fact is JSON null, not an empty string.
    const Case cases[] = {
        {"a title at a fixed time", u"frmMain", "1700000000", "2023-11-14 22:13:20", "\"frmMain\""},
        {"a title of an odd length, a day after 1970", u"frmMain1", "86400", "1970-01-02 00:00:00",
         "\"frmMain1\""},
        {"no title, at the time of the save", u"", nullptr, "", "null"},
    };
    const char* saved = std::getenv("SOURCE_DATE_EPOCH");
    // Copied before the loop because setenv may invalidate the pointer getenv returned. Afterwards
    // that pointer is only tested for null, to tell an unset variable from an empty one.
    const std::string savedEpoch = saved ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The environment belongs to the whole process, so each case sets or clears the variable
        // itself and does not inherit the previous case's value.
        if (c.epoch)
            setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
        else
            unsetenv("SOURCE_DATE_EPOCH");
        Worksheet sheet;
        sheet.setCellText(1, 1, u"Legend");
        sheet.setTitle(c.title);
        test::TemporaryFolder folder;
        // Taken on both sides of the save, so a creation time from the clock must fall between the
        // two, ends included.
        const std::time_t before = std::time(nullptr);
        const ReaderFacts cells = saveAndRead(sheet, folder);
        const std::time_t after = std::time(nullptr);
        EXPECT_EQ(cells[cellKey(1, 1)], textFact(u"Legend"));

        const auto facts = runReader("read_properties.py", {folder / "book.xls"});
        // gtest evaluates the streamed message only when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(facts.otherLines.empty()) << facts.otherLines.front();
        EXPECT_EQ(facts["has SummaryInformation"], "1");
        EXPECT_EQ(facts["has DocumentSummaryInformation"], "1");
        EXPECT_EQ(facts["application"], "\"Zelnor\"");
        EXPECT_EQ(facts["title"], c.shownTitle);
        EXPECT_EQ(facts["code page"], "1200");
        EXPECT_EQ(facts["document code page"], "1200");
        if (c.epoch) {
            EXPECT_EQ(facts["created"], c.created);
        } else {
            char text[32];
            // Formats in UTC with the year first and fixed-width fields, so comparing the strings
            // below orders them by time. The result is copied out of the shared buffer before the
            // next call overwrites it.
            const auto shown = [&text](std::time_t time) {
                std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&time));
                return std::string(text);
            };
            EXPECT_GE(facts["created"], shown(before));
            EXPECT_LE(facts["created"], shown(after));
        }
    }
    // Puts the variable back as it was found, unset or with its old value, for other tests in the
    // same process.
    if (saved)
        setenv("SOURCE_DATE_EPOCH", savedEpoch.c_str(), 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
}

// Converts `path` with LibreOffice headless into `format` in the same folder, with a profile of its
// own so that parallel tests never share one; returns the converted file.
std::string convertWithLibreOffice(const test::TemporaryFolder& folder, const std::string& path,
                                   const std::string& format, const std::string& extension) {
    // The output goes into the temporary folder while the check below looks beside path, so path
    // must lie directly in that folder.
    test::convertWithLibreOffice({path}, format, folder.path().string(), folder / "libreoffice-profile");
    const auto converted = std::filesystem::path(path).replace_extension(extension).string();
    // A conversion that produced nothing is reported here by name, before a caller tries to read
    // the file.
    if (!std::filesystem::exists(converted))
        throw std::runtime_error("LibreOffice wrote no " + converted);
    return converted;
}

TEST(XlsWriterLibreOffice, ReadsTheGridAndPrintsThePagesTheEngineBroke) {
    Worksheet sheet;
    sheet.setOrientation(page_setup::Orientation::Landscape);
    sheet.setWrapText(true);
    sheet.setColumnWidth(1, u"10");
    sheet.setColumnWidth(2, u"31.29");
    const std::u16string headings[] = {u"No", u"Caption", u"Note"};
    for (int column = 1; column <= 3; ++column)
        sheet.setCellText(1, column, headings[column - 1]);
    sheet.setRowBold(1, true);
    const int lastRow = 120;
    for (int row = 2; row <= lastRow; ++row) {
        sheet.setCellNumber(row, 1, row - 1);
        // "Row" and "Start" enclose the number so that a search is exact: "Row2Start" is not found
        // inside "Row12Start", nor "Row12Start" inside "Row120Start".
        sheet.setCellText(row, 2,
                          ascii("Row" + std::to_string(row) + "Start") +
                              (row % 9 == 0 ? u" and a caption that wraps onto more lines than one" : u""));
    }
    sheet.setCellText(2, 3, u"=SUM(A1)");
    sheet.setCellText(3, 3, u"Caf\u00e9 \u0646\u0645\u0648\u0630\u062c \u63a7\u4ef6");
    const std::vector<std::int32_t> breaks = sheet.pageBreakRows();
    ASSERT_GE(breaks.size(), 2u);

    test::TemporaryFolder folder;
    const std::string path = folder / "book.xls";
    writeXls(sheet, path);

    // Field separator ",", quote '"', UTF-8, starting at line 1.
    const std::string csv = test::readFile(
        convertWithLibreOffice(folder, path, "csv:Text - txt - csv (StarCalc):44,34,76,1", ".csv"));
    std::vector<std::string> lines;
    // Splits on line feeds and drops a trailing carriage return. A final line feed adds no empty
    // line, since start then equals the size and the loop ends.
    for (std::size_t start = 0; start < csv.size();) {
        std::size_t end = csv.find('\n', start);
        if (end == std::string::npos)
            end = csv.size();
        std::string line = csv.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // Has to be an ASSERT, because the checks below index up to lines[119].
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(lastRow));
    // LibreOffice quotes text cells: "=SUM(A1)" arrived as text, not as a formula.
    EXPECT_EQ(lines[0], R"csv("No","Caption","Note")csv");
    EXPECT_EQ(lines[1], R"csv(1,"Row2Start","=SUM(A1)")csv");
    EXPECT_EQ(lines[2], "2,\"Row3Start\",\"" +
                            base::toUtf8(u"Caf\u00e9 \u0646\u0645\u0648\u0630\u062c \u63a7\u4ef6") + "\"");
    // Index 8 is sheet row 9, the first one with the long caption. The comma at the end is the
    // empty third column.
    EXPECT_EQ(lines[8], R"csv(8,"Row9Start and a caption that wraps onto more lines than one",)csv");
    EXPECT_EQ(lines[lastRow - 1],
              std::to_string(lastRow - 1) + ",\"Row" + std::to_string(lastRow) + "Start\",");

    const std::string pdf = convertWithLibreOffice(folder, path, "pdf", ".pdf");
    const std::string info = test::outputOf("pdfinfo", {pdf});
    EXPECT_NE(info.find("841.89 x 595."), std::string::npos) << info; // A4 landscape
    // A page count is one more than the number of breaks. The line feed in the searched text keeps
    // a count of 3 from matching 30.
    EXPECT_NE(info.find("Pages:           " + std::to_string(breaks.size() + 1) + "\n"), std::string::npos)
        << info << "breaks: " << joined(breaks, breaks.size());
    // Each page begins with the row the engine broke before.
    for (std::size_t page = 1; page <= breaks.size(); ++page) {
        // Extracts a single page to standard output. The first break starts PDF page 2, so
        // breaks[page - 1] belongs to page + 1.
        const std::string text = test::outputOf(
            "pdftotext", {"-f", std::to_string(page + 1), "-l", std::to_string(page + 1), pdf, "-"});
        const std::string expected = "Row" + std::to_string(breaks[page - 1]) + "Start";
        // The two checks together fix the break exactly: one row too early would bring the
        // previous row onto this page, and one too late would leave the expected row on the page
        // before.
        const std::string previous = "Row" + std::to_string(breaks[page - 1] - 1) + "Start";
        EXPECT_NE(text.find(expected), std::string::npos) << "page " << page + 1 << ":\n"
                                                          << text.substr(0, 300);
        EXPECT_EQ(text.find(previous), std::string::npos) << "page " << page + 1;
    }
}

// Every character of the title, and half a surrogate pair as U+FFFD.
TEST(XlsWriterLibreOffice, TakesTheTitleFromTheSummaryInformation) {
    Worksheet sheet;
    sheet.setCellText(1, 1, u"Legend");
    sheet.setTitle(u"frm\u767b\u5f55\xD83D");
    test::TemporaryFolder folder;
    const std::string path = folder / "titled.xls";
    writeXls(sheet, path);
    // The .xls title is checked by way of an .xlsx that LibreOffice writes from it, so the
    // characters compared are those LibreOffice itself decoded.
    const std::string converted = convertWithLibreOffice(folder, path, "xlsx", ".xlsx");
    EXPECT_EQ(runReader("read_properties.py", {converted})["title"],
              test::jsonQuoted(u"frm\u767b\u5f55\uFFFD"));
}

} // namespace
} // namespace zelnor::workbook
