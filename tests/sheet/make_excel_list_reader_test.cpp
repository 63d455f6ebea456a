// The export's workbooks read back by readers we did not write: Python's openpyxl and xlrd, and
// LibreOffice and gnumeric for the printed pages.
#include "base/unicode.h"
#include "sheet/make_excel_list.h"
#include "tests/sheet/worked_examples.h"
#include "tests/support/code_page_cases.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using zelnor::sheet::ExcelListInputs;
using zelnor::sheet::MakeExcelList;
using zelnor::test::convertWithLibreOffice;
using zelnor::test::kListRows;
using zelnor::test::kOrdinaryRows;
using zelnor::test::outputOf;
using zelnor::test::RecordingFeedback;
using zelnor::test::Row;
using zelnor::test::runReader;
using zelnor::test::TemporaryFolder;

namespace {

const std::string kDataDir = ZELNOR_TEST_DATA_DIR;

struct WorkbookReading {
    std::string orientation;
    // Row by row: the six cells as Row holds them ("#3" for a number).
    std::map<std::int32_t, Row> rows;
    std::set<std::pair<std::int32_t, std::int32_t>> bold;
};

WorkbookReading readWorkbook(const std::string& workbook) {
    const bool xlsx = workbook.size() > 5 && workbook.compare(workbook.size() - 5, 5, ".xlsx") == 0;
    const auto facts = runReader("describe_workbook.py", {xlsx ? "openpyxl" : "xlrd", workbook});
    WorkbookReading reading;
    if (facts.has("orientation"))
        reading.orientation = facts["orientation"];
    for (const auto& [position, cell] : zelnor::test::cellsOf(facts)) {
        const auto [row, column] = position;
        reading.rows[row][static_cast<std::size_t>(column - 1)] = (cell.number ? "#" : "") + cell.text;
        if (facts["bold " + std::to_string(row) + " " + std::to_string(column)] == "1")
            reading.bold.insert({row, column});
    }
    return reading;
}

const Row kHeadingRow{"Legend",          "Form Name",     "Control Name",
                      "Control Caption", "Control Index", "Tool Tip Text"};

// The rows from row 2 on, as a reader saw them.
std::vector<Row> dataRows(const WorkbookReading& reading) {
    std::vector<Row> rows;
    for (const auto& [number, cells] : reading.rows)
        if (number >= 2)
            rows.push_back(cells);
    return rows;
}

// The expected rows once the run has put "Form Name" into row 2, column 1.
std::vector<Row> afterRun(std::vector<Row> rows) {
    rows.at(0)[0] = "Form Name";
    return rows;
}

// Exports `form` into `workbookName` in `folder`; the run must finish.
std::string exportForm(const TemporaryFolder& folder, const std::string& form,
                       const std::string& workbookName, ExcelListInputs inputs = {}) {
    inputs.formFile = form;
    inputs.workbookFile = folder / workbookName;
    RecordingFeedback feedback;
    const auto result = MakeExcelList(inputs, feedback);
    EXPECT_TRUE(result.finished) << result.error.value_or("");
    EXPECT_GE(feedback.statuses.size(), 2u);
    if (feedback.statuses.size() < 2)
        return inputs.workbookFile;
    EXPECT_EQ(feedback.statuses.end()[-2], "...Saving: " + inputs.workbookFile);
    EXPECT_EQ(feedback.lastStatus(), "...Finished");
    EXPECT_EQ(zelnor::sheet::doneStatus(result.codePage.value()),
              "Done! (" + result.codePage.value().describe() + "; zelnor-cli --encoding chooses another)");
    EXPECT_EQ(feedback.messages, std::vector<std::string>{"Done!"});
    EXPECT_FALSE(feedback.busy);
    return inputs.workbookFile;
}

} // namespace

TEST(ReadersMakeExcelList, TheWorkedExamplesHoldInXlsxAndXls) {
    TemporaryFolder folder;
    for (const std::string extension : {".xlsx", ".xls"}) {
        SCOPED_TRACE(extension);
        const auto ordinary =
            readWorkbook(exportForm(folder, kDataDir + "/ordinary.frm", "ordinary" + extension));
        EXPECT_EQ(ordinary.rows.at(1), kHeadingRow);
        for (std::int32_t column = 1; column <= 6; ++column)
            EXPECT_TRUE(ordinary.bold.count({1, column})) << column;
        EXPECT_FALSE(ordinary.bold.count({2, 1}));
        EXPECT_EQ(dataRows(ordinary), afterRun(kOrdinaryRows));

        const auto lists = readWorkbook(exportForm(folder, kDataDir + "/lists.frm", "lists" + extension));
        EXPECT_EQ(dataRows(lists), afterRun(kListRows));
    }
}

TEST(ReadersMakeExcelList, EveryCodePageReachesTheCells) {
    struct Case {
        const char* file;
        const char* form;
        const char* caption;
        const char* toolTip;
    };
    const Case cases[] = {
        {"western.frm", "frmWestern", "Œuvre – 5 €", "Très élégant « déjà »"},
        {"arabic.frm", "frmArabic", "كلمة المرور", "أدخل كلمة المرور الخاصة بك"},
        {"chinese_gbk.frm", "frmChinese", "登录密码", "请输入您的登录密码"},
        {"chinese_big5.frm", "frmTraditional", "登入密碼", "請輸入您的登入密碼"},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto reading =
            readWorkbook(exportForm(folder, kDataDir + "/" + c.file, std::string(c.file) + ".xlsx"));
        const auto& row = reading.rows.at(4);
        EXPECT_EQ(row[1], c.form);
        EXPECT_EQ(row[2], "lbl1");
        EXPECT_EQ(row[3], c.caption);
        EXPECT_EQ(row[5], c.toolTip);
    }
}

TEST(ReadersMakeExcelList, EachCodePageRuleReachesTheCellsOfBothWriters) {
    for (const auto& c : zelnor::test::codePageCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string form = writeCase(folder, c);
        for (const std::string extension : {".xlsx", ".xls"}) {
            SCOPED_TRACE(extension);
            ExcelListInputs inputs;
            inputs.encoding = c.given;
            inputs.formFile = form;
            inputs.workbookFile = folder / ("Case" + extension);
            RecordingFeedback feedback;
            ASSERT_TRUE(MakeExcelList(inputs, feedback).finished);
            // The decision is told once, before the rows.
            EXPECT_EQ(std::count(feedback.statuses.begin(), feedback.statuses.end(),
                                 form + ": " + c.encoding + ", " + c.reason),
                      1);
            const auto reading = readWorkbook(inputs.workbookFile);
            EXPECT_EQ(reading.rows.at(2)[3], c.caption);
            EXPECT_EQ(reading.rows.at(2)[2], "frmCase");
            EXPECT_EQ(reading.rows.at(3)[3], "Note");
        }
    }
}

// The run cuts texts in 16-bit units, so a character beyond them can lose a half: a caption whose
// closing quotation mark is missing loses its last unit, an index keeps its last three. Each half
// reaches the cells as U+FFFD, in both formats, and the workbook stays readable.
TEST(ReadersMakeExcelList, HalfACutCharacterReachesTheCellsAsTheReplacementCharacter) {
    TemporaryFolder folder;
    const std::string form = folder.write("cut.frm", "Begin VB.Form frmCut\r\n"
                                                     "   Caption = \"ab\xF0\x9F\x98\x80\r\n"
                                                     "   Begin VB.Label lblCut\r\n"
                                                     "      Caption = \"\xF0\x9F\x98\x80\"\r\n"
                                                     "      Index = \xF0\x9F\x98\x80"
                                                     "12\r\n"
                                                     "   End\r\n"
                                                     "End\r\n"
                                                     "Attribute VB_Name = \"frmCut\"\r\n");
    for (const std::string extension : {".xlsx", ".xls"}) {
        SCOPED_TRACE(extension);
        const auto reading = readWorkbook(exportForm(folder, form, "cut" + extension));
        EXPECT_EQ(reading.rows.at(2)[3], "ab\uFFFD");
        EXPECT_EQ(reading.rows.at(3)[3], "\U0001F600");
        EXPECT_EQ(reading.rows.at(3)[4], "\uFFFD"
                                         "12");
    }
    // The form's name titles the .xls.
    EXPECT_EQ(runReader("read_properties.py", {folder / "cut.xls"})["title"], "\"frmCut\"");
}

TEST(ReadersMakeExcelList, TheTickBoxesAndPageOptionsTakeEffect) {
    TemporaryFolder folder;
    ExcelListInputs plain;
    plain.headingBold = false;
    plain.portrait = true;
    const auto portrait = readWorkbook(exportForm(folder, kDataDir + "/ordinary.frm", "plain.xlsx", plain));
    EXPECT_EQ(portrait.orientation, "portrait");
    EXPECT_TRUE(portrait.bold.empty());
    EXPECT_EQ(portrait.rows.at(1), kHeadingRow);

    const auto landscape = readWorkbook(exportForm(folder, kDataDir + "/ordinary.frm", "default.xlsx"));
    EXPECT_EQ(landscape.orientation, "landscape");
}

// LibreOffice gives a cell of an .xlsx less room on the screen than the same cell of an .xls, and
// the .xls less on paper than on the screen: this caption takes two lines on the screen from an
// .xls but three on its paper, and three from an .xlsx; each row is as tall as the most: 15 pt and
// two of 11.25 in the .xls, 12.75 pt and two of 11.25 in the .xlsx.
TEST(ReadersMakeExcelList, RowHeightsAreThoseOfTheFormatTheWorkbookIsSavedIn) {
    TemporaryFolder folder;
    const std::string form = folder.write(
        "Hint.frm",
        "VERSION 5.00\r\nBegin VB.Form frmHint\r\n   Begin VB.Label lblHint\r\n"
        "      Caption = \"Click to open the Customer Supplier Invoice report with every option\"\r\n"
        "   End\r\nEnd\r\nAttribute VB_Name = \"frmHint\"\r\n");
    EXPECT_EQ(runReader("describe_workbook.py", {"xlrd", exportForm(folder, form, "hint.xls")})["height 3"],
              "37.5");
    EXPECT_EQ(
        runReader("describe_workbook.py", {"openpyxl", exportForm(folder, form, "hint.xlsx")})["height 3"],
        "35.25");
}

// The first line of each page of a PDF's text, and how many pages hold no text at all.
struct PrintedPages {
    std::vector<std::string> firstLines;
    std::size_t blank = 0;
};

PrintedPages printedPages(const std::string& pdf) {
    const std::string printed = outputOf("pdftotext", {"-layout", pdf, "-"});
    PrintedPages pages;
    std::size_t start = 0;
    // pdftotext ends every page, the last one too, with a form feed.
    while (start < printed.size()) {
        const auto end = std::min(printed.find('\f', start), printed.size());
        std::istringstream page(printed.substr(start, end - start));
        std::string line;
        while (std::getline(page, line) && line.find_first_not_of(' ') == std::string::npos) {
        }
        if (line.find_first_not_of(' ') == std::string::npos)
            ++pages.blank;
        else
            pages.firstLines.push_back(line.substr(line.find_first_not_of(' ')));
        start = end + 1;
    }
    return pages;
}

// A form whose captions wrap onto several lines now and then, and whose tool tips are far wider
// than their column.
std::string longForm(const TemporaryFolder& folder) {
    std::string text = "VERSION 5.00\r\nBegin VB.Form frmLong\r\n";
    for (int control = 1; control <= 240; ++control) {
        text += "   Begin VB.Label lbl" + std::to_string(control) + "\r\n";
        std::string caption = "Caption " + std::to_string(control);
        if (control % 7 == 0)
            for (int word = 0; word < 12; ++word)
                caption += " with a longer text";
        std::string toolTip = "Tool tip " + std::to_string(control);
        if (control % 5 == 0)
            for (int word = 0; word < 20; ++word)
                toolTip += " that runs on and on";
        text +=
            "      Caption = \"" + caption + "\"\r\n      ToolTipText = \"" + toolTip + "\"\r\n   End\r\n";
    }
    text += "End\r\nAttribute VB_Name = \"frmLong\"\r\n";
    return folder.write("Long.frm", text);
}

TEST(MakeExcelListLibreOfficeAndGnumeric, EveryPrintedPageBeginsWithTheHeadingAndNothingSpills) {
    TemporaryFolder folder;
    const std::string form = longForm(folder);
    struct Case {
        const char* workbook;
        bool portrait;
        bool wrapText;
    };
    // Landscape fits the default widths; portrait is scaled to the page width; without wrapping
    // the tool tips run far past the last column, which gnumeric would print on pages of their own
    // unless the columns past the print area are hidden.
    const Case cases[] = {
        {"landscape.xlsx", false, true},
        {"portrait.xls", true, true},
        {"portrait-no-wrap.xls", true, false},
        {"landscape-no-wrap.xlsx", false, false},
    };
    std::vector<std::string> workbooks;
    for (const auto& c : cases) {
        ExcelListInputs inputs;
        inputs.portrait = c.portrait;
        inputs.wrapText = c.wrapText;
        workbooks.push_back(exportForm(folder, form, c.workbook, inputs));
    }
    convertWithLibreOffice(workbooks, "pdf", folder / "libreoffice", folder / "profile");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workbook);
        const std::string stem = std::filesystem::path(c.workbook).stem().string();
        const std::string gnumericPdf = folder / (stem + ".gnumeric.pdf");
        outputOf("timeout", {"300", "/usr/bin/ssconvert", folder / c.workbook, gnumericPdf});
        const PrintedPages libreOffice = printedPages(folder / ("libreoffice/" + stem + ".pdf"));
        const PrintedPages gnumeric = printedPages(gnumericPdf);
        ASSERT_GE(libreOffice.firstLines.size(), 3u);
        EXPECT_EQ(libreOffice.blank, 0u);
        // Both print the same pages: no spilled text makes one of its own.
        EXPECT_EQ(gnumeric.blank, 0u);
        EXPECT_EQ(gnumeric.firstLines.size(), libreOffice.firstLines.size());
        for (const auto* pages : {&libreOffice, &gnumeric})
            for (std::size_t page = 0; page < pages->firstLines.size(); ++page)
                EXPECT_EQ(pages->firstLines[page].rfind("Legend", 0), 0u)
                    << (pages == &gnumeric ? "gnumeric" : "LibreOffice") << " page " << page + 1 << ": "
                    << pages->firstLines[page];
    }
}

// The number of pages of a PDF, as pdfinfo tells it.
std::size_t pageCount(const std::string& pdf) {
    const std::string info = outputOf("pdfinfo", {pdf});
    const auto at = info.find("\nPages:");
    return at == std::string::npos ? 0 : std::stoul(info.substr(at + 7));
}

// A workbook the engine breaks into three pages prints as exactly three in both programs: gnumeric
// adds no page for the columns right of the print area, wrapped or with text spilling past them.
TEST(MakeExcelListLibreOfficeAndGnumeric, AThreePageXlsxPrintsAsThreePagesInBoth) {
    TemporaryFolder folder;
    struct Case {
        const char* workbook;
        bool wrapText;
        int controls; // as many as make three pages
    };
    const Case cases[] = {{"wrapped.xlsx", true, 35}, {"spilling.xlsx", false, 80}};
    std::vector<std::string> workbooks;
    for (const Case& c : cases) {
        std::string text = "VERSION 5.00\r\nBegin VB.Form frmThree\r\n";
        for (int control = 1; control <= c.controls; ++control)
            text += "   Begin VB.Label lbl" + std::to_string(control) +
                    "\r\n      ToolTipText = \"A tool tip far wider than its column, running on past the "
                    "last column of the sheet\"\r\n   End\r\n";
        text += "End\r\nAttribute VB_Name = \"frmThree\"\r\n";
        const std::string form = folder.write(std::string(c.workbook) + ".frm", text);
        ExcelListInputs inputs;
        inputs.wrapText = c.wrapText;
        workbooks.push_back(exportForm(folder, form, c.workbook, inputs));
    }
    convertWithLibreOffice(workbooks, "pdf", folder / "libreoffice", folder / "profile");
    for (const std::string& workbook : workbooks) {
        SCOPED_TRACE(workbook);
        const auto breaks = runReader("describe_workbook.py", {"openpyxl", workbook})["breaks"];
        ASSERT_EQ(std::count(breaks.begin(), breaks.end(), ' '), 1) << "two breaks: " << breaks;
        const std::string stem = std::filesystem::path(workbook).stem().string();
        const std::string gnumericPdf = folder / (stem + ".gnumeric.pdf");
        outputOf("timeout", {"300", "/usr/bin/ssconvert", workbook, gnumericPdf});
        EXPECT_EQ(pageCount(gnumericPdf), 3u);
        EXPECT_EQ(pageCount(folder / ("libreoffice/" + stem + ".pdf")), 3u);
    }
}

// One word of a PDF page as pdftotext places it.
struct PrintedWord {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    std::string text;
};

std::string unescaped(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), character);
    return text;
}

// The words of each page of `pdf`, at the positions they are drawn at: the lines a row has no
// room for are clipped away in print but still reported, above the row.
std::vector<std::vector<PrintedWord>> printedWords(const std::string& pdf) {
    const std::string boxes = outputOf("pdftotext", {"-bbox", pdf, "-"});
    std::vector<std::vector<PrintedWord>> pages;
    std::istringstream lines(boxes);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("<page ") != std::string::npos) {
            pages.emplace_back();
            continue;
        }
        const auto at = line.find("<word xMin=\"");
        if (at == std::string::npos || pages.empty())
            continue;
        PrintedWord word;
        double* const fields[] = {&word.left, &word.top, &word.right, &word.bottom};
        std::size_t position = at;
        for (double* field : fields) {
            position = line.find('"', position) + 1;
            *field = std::stod(line.substr(position));
            position = line.find('"', position) + 1;
        }
        const auto start = line.find('>', position) + 1;
        word.text = unescaped(line.substr(start, line.rfind("</word>") - start));
        // pdftotext marks the direction of right-to-left runs (U+200E, U+200F, U+202A to U+202E).
        for (std::size_t mark = word.text.find("\xE2\x80"); mark != std::string::npos;
             mark = word.text.find("\xE2\x80", mark)) {
            const auto last =
                static_cast<unsigned char>(mark + 2 < word.text.size() ? word.text[mark + 2] : 0);
            if (last == 0x8E || last == 0x8F || (last >= 0xAA && last <= 0xAE))
                word.text.erase(mark, 3);
            else
                mark += 3;
        }
        pages.back().push_back(word);
    }
    return pages;
}

// The letters of `text` as a multiset, without spaces and the direction marks pdftotext adds
// (it gives right-to-left letters in the order they are drawn, so their order is left out).
std::multiset<char32_t> lettersOf(const std::string& text) {
    std::multiset<char32_t> letters;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        i += std::max<std::size_t>(1, zelnor::base::utf8SequenceAt(std::string_view(text).substr(i), c));
        const bool mark = c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E);
        if (c != U' ' && c != U'\n' && !mark)
            letters.insert(c);
    }
    return letters;
}

// How a workbook's rows came out in a PDF: the most lines a cell of each row was drawn on inside
// the row, and the rows with a cell whose letters do not all lie inside it.
struct PrintedRows {
    std::map<std::int32_t, std::size_t> lines;
    std::set<std::int32_t> cut;
    std::size_t pagesRead = 0;
};

// Every row holds one line in column A (the heading, "Form Name" or the control's number), drawn at
// the row's bottom: those lines part the rows of a page and tell which row each is. The columns
// start where the heading's words do.
PrintedRows printedRows(const std::string& workbook, const std::string& pdf) {
    const bool xlsx = workbook.size() > 5 && workbook.compare(workbook.size() - 5, 5, ".xlsx") == 0;
    const auto cells =
        zelnor::test::cellsOf(runReader("describe_workbook.py", {xlsx ? "openpyxl" : "xlrd", workbook}));
    std::int32_t lastRow = 0;
    for (const auto& [position, cell] : cells)
        lastRow = std::max(lastRow, position.first);
    const auto textAt = [&cells](std::int32_t row, std::int32_t column) {
        const auto found = cells.find({row, column});
        return found == cells.end() ? std::string() : found->second.text;
    };
    PrintedRows printed;
    std::int32_t nextRow = 1;
    for (const auto& words : printedWords(pdf)) {
        std::vector<PrintedWord> heading;
        for (const PrintedWord& word : words)
            if (word.text == "Legend" || word.text == "Form" || word.text == "Control" || word.text == "Tool")
                heading.push_back(word);
        std::sort(heading.begin(), heading.end(), [](const PrintedWord& a, const PrintedWord& b) {
            return a.top < b.top - 1 || (a.top < b.top + 1 && a.left < b.left);
        });
        if (heading.empty() || heading.front().text != "Legend")
            continue;
        std::vector<double> starts;
        bool form = false;
        for (const PrintedWord& word : heading) {
            if (std::abs(word.top - heading.front().top) >= 1 || (word.text == "Form" && form))
                continue;
            form = form || word.text == "Form";
            starts.push_back(word.left);
        }
        std::sort(starts.begin(), starts.end());
        if (starts.size() != 6)
            continue;
        std::map<double, std::string> anchors; // bottom: text, left to right
        std::vector<PrintedWord> inColumnA;
        for (const PrintedWord& word : words)
            if (word.right < starts[1] - 1)
                inColumnA.push_back(word);
        std::sort(inColumnA.begin(), inColumnA.end(),
                  [](const PrintedWord& a, const PrintedWord& b) { return a.left < b.left; });
        for (const PrintedWord& word : inColumnA)
            anchors[std::round(word.bottom * 10) / 10] += word.text;
        ++printed.pagesRead;
        double top = heading.front().top - 2;
        std::string pending; // a cell of column A wrapped onto several lines
        for (const auto& [bottom, label] : anchors) {
            pending += label;
            const auto wanted = lettersOf(textAt(nextRow, 1));
            const auto found = lettersOf(pending);
            if (found != wanted && std::includes(wanted.begin(), wanted.end(), found.begin(), found.end()))
                continue;
            std::int32_t row = nextRow;
            while (row <= lastRow && lettersOf(textAt(row, 1)) != found)
                ++row;
            pending.clear();
            if (row > lastRow)
                break;
            for (std::int32_t missed = nextRow; missed < row; ++missed)
                printed.cut.insert(missed);
            nextRow = row + 1;
            for (std::int32_t column = 2; column <= 6; ++column) {
                const double left = starts[static_cast<std::size_t>(column - 1)] - 3;
                const double right = column < 6 ? starts[static_cast<std::size_t>(column)] - 3 : 1e9;
                std::string inside;
                std::set<long> cellLines;
                for (const PrintedWord& word : words) {
                    const double middle = (word.top + word.bottom) / 2;
                    if (word.left >= left && word.left < right && middle >= top && middle < bottom + 1) {
                        inside += word.text;
                        cellLines.insert(std::lround(word.top));
                    }
                }
                printed.lines[row] = std::max(printed.lines[row], cellLines.size());
                // Letters of a neighbour's cut lines may stand in the row too; its own must all be.
                const auto wanted = lettersOf(textAt(row, column));
                const auto found = lettersOf(inside);
                if (!std::includes(found.begin(), found.end(), wanted.begin(), wanted.end()))
                    printed.cut.insert(row);
            }
            top = bottom + 1;
        }
    }
    for (std::int32_t missed = nextRow; missed <= lastRow; ++missed)
        printed.cut.insert(missed);
    return printed;
}

// The lines LibreOffice prints these texts on, read from its PDFs of each format, and the lines the
// rows are given: no letter of any cell lies outside its row in LibreOffice's PDFs or gnumeric's.
// The first two form names fit the form name column of an .xls on the screen (133 and 135 pixels
// of its 135) but not on paper; "Form Name" in A2 fits the columns of an .xlsx in LibreOffice but
// not in gnumeric, a 17-character form name and the captions after it fit both; the spaces after a
// Chinese character and the digits after Arabic are set in DejaVu Sans, wider than the default
// font's.
TEST(MakeExcelListLibreOfficeAndGnumeric, EveryRowIsAsTallAsTheLinesItIsPrintedOn) {
    struct Case {
        std::string form;
        std::string caption;
        // The lines LibreOffice prints the row on, and those its height gives it (more where the
        // text takes more on the screen, or for an .xlsx in gnumeric).
        std::size_t xlsPrinted;
        std::size_t xlsGiven;
        std::size_t xlsxPrinted;
        std::size_t xlsxGiven;
    };
    const std::string spaces(32, ' ');
    const Case cases[] = {
        {"frmFilterBillingBalance", "OK", 2, 2, 2, 2},
        {"frmBillingMailingDetail", "OK", 2, 2, 2, 2},
        {"frmCustomerOrder1", "OK", 1, 1, 1, 1},
        {"frmCustomerOrder1", "PAYMENT NAME IMPORT NAME", 1, 1, 1, 1},
        {"frmCustomerOrder1", "العنوان الخيارات الحساب البحث", 1, 1, 1, 1},
        {"frmCases", "Capture using decimal in currencies", 2, 2, 2, 2},
        {"frmCases", "Order Customer Invoice Date Amount Total Name Address", 2, 2, 2, 2},
        {"frmCases", "屈强比" + spaces + "MPa", 2, 2, 2, 2},
        {"frmCases", "屈强比" + spaces + "%", 1, 1, 1, 2},
        {"frmCases", "الحساب" + std::string(15, '7'), 1, 1, 1, 1},
        {"frmCases", "الحساب" + std::string(16, '7'), 1, 1, 1, 2},
        {"frmCases", "الحساب" + std::string(17, '7'), 1, 2, 1, 2},
        {"frmCases", "الحساب" + std::string(20, '7'), 2, 2, 2, 2},
        {"frmCases", "الحساب" + std::string(21, '7'), 2, 2, 2, 2},
    };
    TemporaryFolder folder;
    std::map<std::string, std::vector<const Case*>> forms;
    for (const Case& c : cases)
        forms[c.form].push_back(&c);
    for (const auto& [name, controls] : forms) {
        std::string text = "VERSION 5.00\r\nBegin VB.Form " + name + "\r\n";
        for (std::size_t control = 0; control < controls.size(); ++control)
            text += "   Begin VB.Label lbl" + std::to_string(control) + "\r\n      Caption = \"" +
                    controls[control]->caption + "\"\r\n   End\r\n";
        text += "End\r\nAttribute VB_Name = \"" + name + "\"\r\n";
        const std::string form = folder.write(name + ".frm", text);
        for (const char* extension : {".xls", ".xlsx"}) {
            const bool xlsx = std::string(extension) == ".xlsx";
            SCOPED_TRACE(name + extension);
            const std::string workbook = exportForm(folder, form, name + extension);
            // One file a run: LibreOffice lays the rows of a file out taller when it converts it after
            // another in the same run.
            convertWithLibreOffice({workbook}, "pdf", folder / (name + extension + ".libreoffice"),
                                   folder / "profile");
            const PrintedRows libreOffice =
                printedRows(workbook, folder / (name + extension + ".libreoffice/" + name + ".pdf"));
            EXPECT_GE(libreOffice.pagesRead, 1u);
            EXPECT_EQ(libreOffice.cut, std::set<std::int32_t>{}) << "LibreOffice";
            if (xlsx) {
                const std::string gnumericPdf = folder / (name + ".gnumeric.pdf");
                outputOf("timeout", {"300", "/usr/bin/ssconvert", workbook, gnumericPdf});
                const PrintedRows gnumeric = printedRows(workbook, gnumericPdf);
                EXPECT_GE(gnumeric.pagesRead, 1u);
                EXPECT_EQ(gnumeric.cut, std::set<std::int32_t>{}) << "gnumeric";
            }
            const auto facts = runReader("describe_workbook.py", {xlsx ? "openpyxl" : "xlrd", workbook});
            for (std::size_t control = 0; control < controls.size(); ++control) {
                const Case& c = *controls[control];
                const auto row = static_cast<std::int32_t>(control + 3);
                const double height = std::stod(facts["height " + std::to_string(row)]);
                const bool complex = std::any_of(c.caption.begin(), c.caption.end(), [](char b) {
                    return static_cast<unsigned char>(b) >= 0x80;
                });
                const double spacing = complex ? 13.5 : 11.25;
                const auto given =
                    static_cast<std::size_t>(1 + std::max(0.0, std::round((height - 15) / spacing)));
                EXPECT_EQ(libreOffice.lines.count(row) ? libreOffice.lines.at(row) : 0,
                          xlsx ? c.xlsxPrinted : c.xlsPrinted)
                    << "printed, row " << row << ": " << c.caption;
                EXPECT_EQ(given, xlsx ? c.xlsxGiven : c.xlsGiven)
                    << "given, row " << row << " (" << height << " pt): " << c.caption;
            }
        }
    }
}
