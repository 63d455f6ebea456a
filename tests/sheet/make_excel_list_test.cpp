#include "base/run_error.h"
#include "base/unicode.h"
#include "sheet/make_excel_list.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using zelnor::base::fromUtf8;
using zelnor::base::RunError;
using zelnor::base::toUtf8;
using zelnor::sheet::ExcelListInputs;
using zelnor::sheet::FormFileReader;
using zelnor::sheet::MakeExcelList;
using zelnor::sheet::Worksheet;
using zelnor::sheet::WriteControlRows;
using zelnor::test::readFile;
using zelnor::test::RecordingFeedback;
using zelnor::test::TemporaryFolder;

namespace {

const std::string kDataDir = ZELNOR_TEST_DATA_DIR;

// One row as the cells hold it, columns 1 to 6: a number in column 1 shows as "#3", texts as they are.
using Row = std::array<std::string, 6>;

Row rowOf(const Worksheet& sheet, std::int32_t row) {
    Row cells;
    for (std::int32_t column = 1; column <= 6; ++column) {
        const auto value = sheet.cellValue(row, column);
        if (const auto* number = std::get_if<double>(&value))
            cells[column - 1] = "#" + std::to_string(static_cast<long long>(*number));
        else
            cells[column - 1] = toUtf8(sheet.cellText(row, column));
    }
    return cells;
}

std::vector<Row> dataRows(const Worksheet& sheet) {
    std::vector<Row> rows;
    for (std::int32_t row = 2; row <= sheet.lastRow(); ++row)
        rows.push_back(rowOf(sheet, row));
    return rows;
}

// The control rows the scan writes for a form file, below a heading row left empty.
std::vector<Row> scanFile(const std::string& path, RecordingFeedback* feedback = nullptr) {
    RecordingFeedback ignored;
    FormFileReader reader(path, std::nullopt);
    Worksheet sheet;
    WriteControlRows(reader, sheet, feedback ? *feedback : ignored);
    return dataRows(sheet);
}

std::vector<Row> scanText(const std::string& formText) {
    TemporaryFolder folder;
    return scanFile(folder.write("Form.frm", formText));
}

// Joins lines with CR LF after each.
std::string form(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

const std::vector<Row> kOrdinaryRows{
    {"#0", "frmMain", "frmMain", "Main Window", "", ""},
    {"#1", "frmMain", "cmdOk", "&OK", "  0", "Accept the \"\"changes\"\""},
    {"#2", "frmMain", "cmdOk", "Cancel", "  1", ""},
    {"#3", "frmMain", "lblNote", "", "", ""},
};

const std::vector<Row> kListRows{
    {"#0", "frmLists", "frmLists", "Lists", "", ""},    {"#1", "frmLists", "cboColour", "Red", "", ""},
    {"#2", "frmLists", "cboColour", "Green", "", ""},   {"#3", "frmLists", "cboColour", "Blue", "", ""},
    {"#4", "frmLists", "txtName", "", "", "Your name"}, {"#5", "frmLists", "lvwEmpty", "", "", ""},
    {"#6", "frmLists", "chkAgree", "Agree", "", ""},    {"#7", "frmLists", "tabMain", "General", "", ""},
    {"#8", "frmLists", "tabMain", "Advanced", "", ""},  {"#9", "frmLists", "fraGeneral", "Frame", "", ""},
    {"#10", "frmLists", "lvwFiles", "Name", "", ""},    {"#11", "frmLists", "lvwFiles", "Size", "", ""},
    {"#12", "frmLists", "lblStatus", "Ready", "", ""},
};

} // namespace

// ---- The scan, on the worksheet in memory ----

TEST(WriteControlRows, ListsTheFormAndItsControlsOneRowEach) {
    // Also: a property block opened without braces ("BeginProperty Font") is no control.
    RecordingFeedback feedback;
    EXPECT_EQ(scanFile(kDataDir + "/ordinary.frm", &feedback), kOrdinaryRows);
    const std::vector<std::string> statuses{"frmMain..done",
                                            "Main Window..done",
                                            "cmdOk..done",
                                            "&OK..done",
                                            "Accept the \"\"changes\"\"..done",
                                            "cmdOk..done",
                                            "Cancel..done",
                                            "lblNote..done",
                                            "..done"};
    EXPECT_EQ(feedback.statuses, statuses);
}

TEST(WriteControlRows, GivesEachListItemARowAndKeepsEmptyListsAndNestedBlocksApart) {
    // cboColour: three items on rows R to R + 2, the next control on R + 3. lvwEmpty: a list without
    // items keeps its row. tabMain: ended by a Begin line, which is listed as an ordinary control.
    // lvwFiles: ended by a nested property block's opening, which is no control.
    EXPECT_EQ(scanFile(kDataDir + "/lists.frm"), kListRows);
}

TEST(WriteControlRows, KeepsTheScannersQuirks) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"tests on upper-cased text; the class keeps letter case",
         form({"bEGIN VB.Form frmA", "cAPTION = \"Hi\"", "Begin KvLib.kvcombobox cbo", "Text(0) = \"x\"",
               "Begin VB.Label B", "End", "Attribute VB_Name = \"frmA\""}),
         {{"#0", "frmA", "frmA", "Hi", "", ""},
          {"#1", "frmA", "cbo", "", "", ""},
          {"#2", "frmA", "B", "", "", ""}}},
        {"five letters decide; a caption holding a brace is passed over",
         form({"Begin VB.Form frmA", "Caption = \"one {two}\"", "CaptionPos = 1", "ToolTipsX = \"tip\"",
               "Attribute VB_Name = \"frmA\""}),
         {{"#0", "frmA", "frmA", "CaptionPos ", "", "tip"}}},
        {"the index is the last three characters; later lines overwrite",
         form({"Begin VB.Form frmA", "Begin VB.Label L", "Index           =   7", "Caption = \"a\"",
               "BeginProperty Font", "Caption = \"b\"", "EndProperty", "End", "Begin VB.Label M",
               "Index = 1234", "End", "Attribute VB_Name = \"frmA\""}),
         {{"#0", "frmA", "frmA", "", "", ""},
          {"#1", "frmA", "L", "b", "  7", ""},
          {"#2", "frmA", "M", "", "234", ""}}},
        {"after a list ended by END, property lines go to its last item",
         form({"Begin VB.Form frmA", "Begin Kv.SSTab tab", "TabCaption(0) = \"p\"", "TabCaption(1) = \"q\"",
               "EndProperty", "ToolTipText = \"t\"", "End", "Attribute VB_Name = \"frmA\""}),
         {{"#0", "frmA", "frmA", "", "", ""},
          {"#1", "frmA", "tab", "p", "", ""},
          {"#2", "frmA", "tab", "q", "", "t"}}},
        {"a list-bearing control that ends a list is an ordinary one",
         form({"Begin VB.Form frmA", "Begin Kv.KvComboBox one", "Text(0) = \"a\"", "Begin Kv.KvComboBox two",
               "Text(0) = \"b\"", "End", "End", "Attribute VB_Name = \"frmA\""}),
         {{"#0", "frmA", "frmA", "", "", ""},
          {"#1", "frmA", "one", "a", "", ""},
          {"#2", "frmA", "two", "", "", ""}}},
        {"reading stops at the first line beginning ATTRI, wherever it stands",
         form({"Begin VB.Form frmA", "Begin VB.Label L", "Attributes = 1", "Caption = \"late\"", "End"}),
         {{"#0", "frmA", "frmA", "", "", ""}, {"#1", "frmA", "L", "", "", ""}}},
        {"lone LF line ends",
         "Begin VB.Form frmA\nCaption = \"lf\"\nAttribute VB_Name = \"frmA\"",
         {{"#0", "frmA", "frmA", "lf", "", ""}}},
        {"a file with only the attribute line", form({"VERSION 5.00", "Attribute VB_Name = \"x\""}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scanText(c.text), c.rows);
    }
}

TEST(WriteControlRows, FailsOnEveryMalformedLineOfTheFailureTable) {
    struct Case {
        const char* what;
        std::string text;
        int number;
        std::int64_t line;
    };
    const Case cases[] = {
        {"no attribute line", form({"Begin VB.Form frmA", "End"}), 62, 3},
        {"a list not ended", form({"Begin VB.Form frmA", "Begin Kv.KvListView lv", "ColHeader(1) = \"a\""}),
         62, 4},
        {"a Begin line of five characters", form({"Begin"}), 5, 1},
        {"a Begin line naming a class but no control", form({"Begin VB.Form"}), 5, 1},
        {"an item line of five characters", form({"Begin VB.Form f", "Begin Kv.SSTab t", "TabCa"}), 5, 3},
        {"an item line of six characters", form({"Begin VB.Form f", "Begin Kv.SSTab t", "Text(0"}), 5, 3},
        {"a caption ending at its first quotation mark", form({"Begin VB.Form f", "Caption = \""}), 5, 2},
        {"a tool tip with nothing after its quotation mark", form({"Begin VB.Form f", "ToolTipText = \" "}),
         5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        FormFileReader reader(folder.write("Form.frm", c.text), std::nullopt);
        Worksheet sheet;
        RecordingFeedback feedback;
        try {
            WriteControlRows(reader, sheet, feedback);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), c.number);
            EXPECT_EQ(reader.lineNumber() + (c.number == 62 ? 1 : 0), c.line);
        }
    }
}

TEST(WriteControlRows, OverflowsPastRow32767) {
    std::string text = "Begin VB.Form frmBig\r\n";
    for (int control = 0; control < 32767; ++control)
        text += "Begin VB.Label L\r\nEnd\r\n";
    text += "Attribute VB_Name = \"frmBig\"\r\n";
    TemporaryFolder folder;
    FormFileReader reader(folder.write("Big.frm", text), std::nullopt);
    Worksheet sheet;
    RecordingFeedback feedback;
    try {
        WriteControlRows(reader, sheet, feedback);
        FAIL() << "no overflow";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 6);
        EXPECT_EQ(sheet.cellText(32767, 3), u"L");
    }
}

// ---- The whole run ----

TEST(MakeExcelList, AnErrorEndsTheRunWithoutTouchingAnExistingWorkbook) {
    struct Case {
        const char* what;
        std::string formText; // empty: the form file is missing
        std::string workbookName;
        const char* thirdWidth; // the text of the third width box
        std::string message;
    };
    const std::string broken = form({"Begin VB.Form frmA", "Begin VB.Label L", "End"});
    const std::string good = form({"Begin VB.Form frmA", "Attribute VB_Name = \"frmA\""});
    const Case cases[] = {
        {"the form file ends early", broken, "Out.xlsx", "31.29",
         "Error 62: Input past end of file (%F, line 4)"},
        {"the form file is missing", "", "Out.xlsx", "31.29", "Error 53: File not found (%F)"},
        {"a width the sheet rejects", good, "Out.xlsx", "x", "Error 1004: "},
        {"a workbook in a missing folder", good, "none/Out.xlsx", "31.29", "Error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const std::string formFile = folder / "Form.frm";
        if (!c.formText.empty())
            folder.write("Form.frm", c.formText);
        const std::string workbook = folder.write("Out.xlsx", "an existing workbook");
        ExcelListInputs inputs;
        inputs.formFile = formFile;
        inputs.workbookFile = folder / c.workbookName;
        inputs.columnWidths[2] = c.thirdWidth;
        RecordingFeedback feedback;
        const auto result = MakeExcelList(inputs, feedback);

        EXPECT_FALSE(result.finished);
        ASSERT_TRUE(result.error);
        std::string message = c.message;
        if (const auto at = message.find("%F"); at != std::string::npos)
            message.replace(at, 2, formFile);
        EXPECT_EQ(result.error->substr(0, message.size()), message);
        EXPECT_EQ(feedback.messages, std::vector<std::string>{*result.error});
        EXPECT_NE(feedback.lastStatus(), "...Finished");
        EXPECT_FALSE(feedback.busy);
        EXPECT_EQ(readFile(workbook), "an existing workbook");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  c.formText.empty() ? 1 : 2);
    }
}

// ---- Workbooks read back by readers we did not write (slow: the suites are named so that the
// sanitizer build leaves them out) ----

namespace {

// Dumps the active sheet: one line per non-empty cell (row, column, kind, value; kind "n" for a
// number, "s" for a text, with "b" added when its font is bold), and the page orientation.
constexpr const char* kReaderScript = R"(
import sys
def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
def number(v):
    return '%d' % v if float(v).is_integer() else repr(float(v))
path = sys.argv[1]
out = []
if path.lower().endswith('.xlsx'):
    import openpyxl
    ws = openpyxl.load_workbook(path).active
    out.append('orientation\t' + str(ws.page_setup.orientation))
    for row in ws.iter_rows():
        for c in row:
            if c.value is None or c.value == '':
                continue
            kind = 's' if isinstance(c.value, str) else 'n'
            value = c.value if kind == 's' else number(c.value)
            bold = 'b' if c.font is not None and c.font.b else ''
            out.append('%d\t%d\t%s%s\t%s' % (c.row, c.column, kind, bold, esc(value)))
else:
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    ws = book.sheet_by_index(0)
    for r in range(ws.nrows):
        for c in range(ws.ncols):
            cell = ws.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT and cell.value != '':
                kind, value = 's', cell.value
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                kind, value = 'n', number(cell.value)
            else:
                continue
            bold = 'b' if book.font_list[book.xf_list[cell.xf_index].font_index].bold else ''
            out.append('%d\t%d\t%s%s\t%s' % (r + 1, c + 1, kind, bold, esc(value)))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

struct WorkbookReading {
    std::string orientation;
    // Row by row: the six cells as Row holds them ("#3" for a number).
    std::map<std::int32_t, Row> rows;
    std::set<std::pair<std::int32_t, std::int32_t>> bold;
};

std::string runCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

WorkbookReading readWorkbook(const TemporaryFolder& folder, const std::string& workbook) {
    const std::string script = folder.write("reader.py", kReaderScript);
    const std::string output = runCommand("/usr/bin/python3 '" + script + "' '" + workbook + "' 2>&1");
    WorkbookReading reading;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (int field = 0; field < 3; ++field) {
            const auto tab = line.find('\t', start);
            if (tab == std::string::npos)
                break;
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        if (fields.size() == 2 && fields[0] == "orientation") {
            reading.orientation = fields[1];
            continue;
        }
        if (fields.size() != 4)
            throw std::runtime_error("unexpected reader output: " + line);
        const auto row = std::stoi(fields[0]);
        const auto column = std::stoi(fields[1]);
        auto& cells = reading.rows[row];
        cells[static_cast<std::size_t>(column - 1)] = (fields[2][0] == 'n' ? "#" : "") + unescaped(fields[3]);
        if (fields[2].size() > 1)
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
    EXPECT_EQ(feedback.lastStatus(), "...Finished");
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
            readWorkbook(folder, exportForm(folder, kDataDir + "/ordinary.frm", "ordinary" + extension));
        EXPECT_EQ(ordinary.rows.at(1), kHeadingRow);
        for (std::int32_t column = 1; column <= 6; ++column)
            EXPECT_TRUE(ordinary.bold.count({1, column})) << column;
        EXPECT_FALSE(ordinary.bold.count({2, 1}));
        EXPECT_EQ(dataRows(ordinary), afterRun(kOrdinaryRows));

        const auto lists =
            readWorkbook(folder, exportForm(folder, kDataDir + "/lists.frm", "lists" + extension));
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
            readWorkbook(folder, exportForm(folder, kDataDir + "/" + c.file, std::string(c.file) + ".xlsx"));
        const auto& row = reading.rows.at(4);
        EXPECT_EQ(row[1], c.form);
        EXPECT_EQ(row[2], "lbl1");
        EXPECT_EQ(row[3], c.caption);
        EXPECT_EQ(row[5], c.toolTip);
    }
}

TEST(ReadersMakeExcelList, TheTickBoxesAndPageOptionsTakeEffect) {
    TemporaryFolder folder;
    ExcelListInputs plain;
    plain.headingBold = false;
    plain.portrait = true;
    const auto portrait =
        readWorkbook(folder, exportForm(folder, kDataDir + "/ordinary.frm", "plain.xlsx", plain));
    EXPECT_EQ(portrait.orientation, "portrait");
    EXPECT_TRUE(portrait.bold.empty());
    EXPECT_EQ(portrait.rows.at(1), kHeadingRow);

    const auto landscape =
        readWorkbook(folder, exportForm(folder, kDataDir + "/ordinary.frm", "default.xlsx"));
    EXPECT_EQ(landscape.orientation, "landscape");
}

// The first line of each page of a PDF's text, and how many pages hold no text at all.
struct PrintedPages {
    std::vector<std::string> firstLines;
    std::size_t blank = 0;
};

PrintedPages printedPages(const std::string& pdf) {
    const std::string textFile = pdf + ".txt";
    runCommand("/usr/bin/pdftotext -layout '" + pdf + "' '" + textFile + "' 2>&1");
    const std::string printed = readFile(textFile);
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
    if (!std::filesystem::exists("/usr/bin/soffice") || !std::filesystem::exists("/usr/bin/pdftotext") ||
        !std::filesystem::exists("/usr/bin/ssconvert"))
        GTEST_SKIP() << "LibreOffice, gnumeric or pdftotext is not installed";
    TemporaryFolder folder;
    const std::string form = longForm(folder);
    struct Case {
        const char* workbook;
        bool portrait;
        bool wrapText;
        // gnumeric reads the row breaks of an .xlsx as column breaks (the writer mirrors them so
        // that its pages still begin where the engine's do) and prints the columns past each of
        // them on pages of their own: blank, or holding text spilled past the last column.
        bool gnumericPrintsSpills;
    };
    // Landscape fits the default widths; portrait is scaled to the page width; without wrapping
    // the tool tips run far past the last column.
    const Case cases[] = {
        {"landscape.xlsx", false, true, false},
        {"portrait.xls", true, true, false},
        {"portrait-no-wrap.xls", true, false, false},
        {"landscape-no-wrap.xlsx", false, false, true},
    };
    std::string workbooks;
    for (const auto& c : cases) {
        ExcelListInputs inputs;
        inputs.portrait = c.portrait;
        inputs.wrapText = c.wrapText;
        workbooks += " '" + exportForm(folder, form, c.workbook, inputs) + "'";
    }
    runCommand("timeout 300 /usr/bin/soffice -env:UserInstallation=file://" + folder / "profile" +
               " --headless --norestore --convert-to pdf --outdir '" + folder / "libreoffice" + "'" +
               workbooks + " 2>&1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workbook);
        const std::string stem = std::filesystem::path(c.workbook).stem().string();
        const std::string gnumericPdf = folder / (stem + ".gnumeric.pdf");
        runCommand("timeout 300 /usr/bin/ssconvert '" + folder / c.workbook + "' '" + gnumericPdf + "' 2>&1");
        const PrintedPages libreOffice = printedPages(folder / ("libreoffice/" + stem + ".pdf"));
        const PrintedPages gnumeric = printedPages(gnumericPdf);
        ASSERT_GE(libreOffice.firstLines.size(), 3u);
        EXPECT_EQ(libreOffice.blank, 0u);
        std::vector<const PrintedPages*> checked{&libreOffice};
        if (!c.gnumericPrintsSpills) {
            // Both print the same pages: no spilled text makes one of its own.
            EXPECT_EQ(gnumeric.firstLines.size(), libreOffice.firstLines.size());
            checked.push_back(&gnumeric);
        }
        for (const auto* pages : checked)
            for (std::size_t page = 0; page < pages->firstLines.size(); ++page)
                EXPECT_EQ(pages->firstLines[page].rfind("Legend", 0), 0u)
                    << (pages == &gnumeric ? "gnumeric" : "LibreOffice") << " page " << page + 1 << ": "
                    << pages->firstLines[page];
    }
}
