/*
 * Checks how a Visual Basic form file becomes rows of a worksheet, first the scan alone and then
 * the run that saves a workbook. The scan tests feed a file through FormFileReader and
 * WriteControlRows into a Worksheet in memory, then turn its cells back into plain string rows to
 * compare with expected tables. The whole-run tests call MakeExcelList with a set of inputs and
 * judge it by its result, by the files left on disk and by what RecordingFeedback collected:
 * statuses, progress, messages and the busy flag. Form texts are written to temporary folders or
 * read from the test data folder.
 */
#include "base/run_error.h"
#include "base/unicode.h"
#include "sheet/make_excel_list.h"
#include "tests/sheet/worked_examples.h"
#include "tests/support/big_forms.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using zelnor::base::fromUtf8;
using zelnor::base::RunError;
using zelnor::base::toUtf8;
using zelnor::forms::FormFileReader;
using zelnor::sheet::countControlBlocks;
using zelnor::sheet::ExcelListInputs;
using zelnor::sheet::MakeExcelList;
using zelnor::sheet::WriteControlRows;
using zelnor::test::formFileOfLabels;
using zelnor::test::kListRows;
using zelnor::test::kOrdinaryRows;
using zelnor::test::readFile;
using zelnor::test::RecordingFeedback;
using zelnor::test::Row;
using zelnor::test::TemporaryFolder;
using zelnor::workbook::Worksheet;

namespace {

// Paths are built as kDataDir + "/name", so the macro needs no trailing slash.
const std::string kDataDir = ZELNOR_TEST_DATA_DIR;

// Columns count from 1 and the array from 0, hence the shift by one. A number is marked with "#",
// so a cell holding the number 3 gives "#3" and one holding the text "3" gives "3": a test notices
// when column 1 changes its type.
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

// Starts below the heading row. A sheet whose last row is 1 or less gives an empty list, which is
// what a form file without controls is expected to yield.
std::vector<Row> dataRows(const Worksheet& sheet) {
    std::vector<Row> rows;
    for (std::int32_t row = 2; row <= sheet.lastRow(); ++row)
        rows.push_back(rowOf(sheet, row));
    return rows;
}

// The control rows the scan writes for a form file, below a heading row left empty.
std::vector<Row> scanFile(const std::string& path, RecordingFeedback* feedback = nullptr) {
    // WriteControlRows needs a feedback object even when the caller passes none, so this one
    // stands in and is dropped on return.
    RecordingFeedback ignored;
    FormFileReader reader(path, std::nullopt);
    Worksheet sheet;
    WriteControlRows(reader, sheet, feedback ? *feedback : ignored);
    return dataRows(sheet);
}

// The folder must outlive the scan, as the file is read inside it; the rows are returned by value
// and do not depend on it afterwards.
std::vector<Row> scanText(const std::string& formText) {
    TemporaryFolder folder;
    return scanFile(folder.write("Form.frm", formText));
}

// Joins lines with CR LF after each.
std::string form(std::initializer_list<const char*> lines) {
    // The last line gets its CR LF too, so a form of two lines has no unfinished third one. The
    // line numbers expected for early ends of file rest on this.
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

} // namespace

// ---- The scan, on the worksheet in memory ----

TEST(WriteControlRows, ListsTheFormAndItsControlsOneRowEach) {
    // Also: a property block opened without braces ("BeginProperty Font") is no control.
    RecordingFeedback feedback;
    EXPECT_EQ(scanFile(kDataDir + "/ordinary.frm", &feedback), kOrdinaryRows);
    // One status for each name, caption and tool tip, in the order of the file. The index gives
    // none: cmdOk has "  0" in its row, yet no such status stands here.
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

TEST(WriteControlRows, EachStatusTellsItsControlsPlaceAmongTheCountedControls) {
    // ordinary.frm: the form, cmdOk twice (a control array), lblNote. lists.frm: nine controls,
    // list items and property blocks not among them.
    const std::pair<std::string, std::int64_t> cases[] = {{"ordinary.frm", 4}, {"lists.frm", 9}};
    for (const auto& [name, controls] : cases) {
        SCOPED_TRACE(name);
        const std::string path = kDataDir + "/" + name;
        // lists.frm fills 13 rows from 9 controls: cboColour takes three rows, tabMain and
        // lvwFiles two each, the other six one each. Progress must follow the 9, not the 13.
        EXPECT_EQ(countControlBlocks(path), controls);
        RecordingFeedback feedback;
        FormFileReader reader(path, std::nullopt);
        Worksheet sheet;
        WriteControlRows(reader, sheet, feedback, false, controls);
        // Stops the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(feedback.progress.size(), feedback.statuses.size());
        // A control can report several statuses, so the item number may stay the same from one
        // report to the next, but it must not fall or skip. Starting from 0 allows the first
        // report to carry 0 or 1.
        std::int64_t last = 0;
        for (std::size_t i = 0; i < feedback.progress.size(); ++i) {
            const auto& progress = feedback.progress[i];
            EXPECT_EQ(progress.count, controls);
            EXPECT_EQ(progress.subject, feedback.statuses[i]);
            EXPECT_TRUE(progress.item == last || progress.item == last + 1) << progress.item;
            last = progress.item;
        }
        // Without this, a run whose item number stuck at an early control would pass the step
        // check above.
        EXPECT_EQ(last, controls);
    }
    EXPECT_EQ(countControlBlocks(kDataDir + "/none.frm"), 0);

    // The run counts only for a front end that shows progress.
    TemporaryFolder folder;
    // Both rounds use the same workbook path, so the second run also has to cope with the file the
    // first one left.
    for (const bool shown : {false, true}) {
        ExcelListInputs inputs;
        inputs.formFile = kDataDir + "/ordinary.frm";
        inputs.workbookFile = folder / "Out.xls";
        RecordingFeedback feedback;
        feedback.wantsProgress = shown;
        ASSERT_TRUE(MakeExcelList(inputs, feedback).finished);
        // Calling back() on an empty list is undefined, so the test ends here if nothing was
        // reported.
        ASSERT_FALSE(feedback.progress.empty());
        EXPECT_EQ(feedback.progress.back().count, shown ? 4 : 0);
    }
}

// Column 1 numbers the rows, not the controls: the three items of cboColour show as #1 to #3, and
// txtName after them is #4.
TEST(WriteControlRows, GivesEachListItemARowAndKeepsEmptyListsAndNestedBlocksApart) {
    // cboColour: three items on rows R to R + 2, the next control on R + 3. lvwEmpty: a list without
    // items keeps its row. tabMain: ended by a Begin line, which is listed as an ordinary control.
    // lvwFiles: ended by a nested property block's opening, which is no control.
    EXPECT_EQ(scanFile(kDataDir + "/lists.frm"), kListRows);
}

// These results look odd but are the expected behaviour; a tidier parser would break them.
TEST(WriteControlRows, KeepsTheScannersQuirks) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    // Some results traced. "CaptionPos = 1" counts as a caption line by its first five letters and
    // leaves "CaptionPos " in the cell. "Index = 1234" keeps only "234", while the padded "=   7"
    // keeps "  7" with its blanks. The Caption inside the Font block replaces "a" with "b", since
    // property blocks do not shield the control's cells. The class kvcombobox in small letters is
    // not taken for a list, so its Text(0) line leaves no caption.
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

// Error 62 is raised when the lines run out; the other cases fail on a line that was read but is
// too short to take apart.
TEST(WriteControlRows, FailsOnEveryMalformedLineOfTheFailureTable) {
    struct Case {
        const char* what;
        std::string text;
        int number;
        // The line the error belongs to, counted from 1. For 62 it is the line after the last: a
        // file of two lines gives 3.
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
        // A new folder for each case, so no case can read the form of another.
        TemporaryFolder folder;
        FormFileReader reader(folder.write("Form.frm", c.text), std::nullopt);
        Worksheet sheet;
        RecordingFeedback feedback;
        // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test at the first
        // one.
        try {
            WriteControlRows(reader, sheet, feedback);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), c.number);
            // The reader counts the lines it has read, so at the end of the file it still stands
            // on the last one; the missing line is one further.
            EXPECT_EQ(reader.lineNumber() + (c.number == 62 ? 1 : 0), c.line);
        }
    }
}

TEST(WriteControlRows, OverflowsPastRow32767) {
    TemporaryFolder folder;
    // The heading takes row 1, the form row 2: label i takes row i + 2, and label 32,766 is one too
    // many.
    FormFileReader reader(folder.write("Big.frm", formFileOfLabels(32766)), std::nullopt);
    Worksheet sheet;
    RecordingFeedback feedback;
    try {
        WriteControlRows(reader, sheet, feedback);
        FAIL() << "no overflow";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 6);
        // The rows written before the error stay in the sheet. Label 32,765 is the last to fit, on
        // row 32,765 + 2 = 32,767.
        EXPECT_EQ(sheet.cellText(32767, 3), u"L32765");
    }
}

// ---- The whole run ----

TEST(MakeExcelList, AnErrorEndsTheRunWithoutTouchingAnExistingWorkbook) {
    struct Case {
        const char* what;
        std::string formText; // empty: the form file is missing
        std::string workbookName;
        const char* thirdWidth; // the text of the third width box
        // Only the start of the expected message, with %F for the form file's path. "Error " alone
        // leaves the number and text open.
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
        // Written for every case, even when the run aims at another path, so each one can check
        // that this file keeps its content.
        const std::string workbook = folder.write("Out.xlsx", "an existing workbook");
        ExcelListInputs inputs;
        inputs.formFile = formFile;
        inputs.workbookFile = folder / c.workbookName;
        inputs.columnWidths[2] = c.thirdWidth;
        RecordingFeedback feedback;
        const auto result = MakeExcelList(inputs, feedback);

        EXPECT_FALSE(result.finished);
        // The error is dereferenced below, so the test must stop if there is none.
        ASSERT_TRUE(result.error);
        std::string message = c.message;
        if (const auto at = message.find("%F"); at != std::string::npos)
            message.replace(at, 2, formFile);
        EXPECT_EQ(result.error->substr(0, message.size()), message);
        // The user sees the error once, in the same words as the result carries.
        EXPECT_EQ(feedback.messages, std::vector<std::string>{*result.error});
        EXPECT_NE(feedback.lastStatus(), "...Finished");
        EXPECT_FALSE(feedback.busy);
        EXPECT_EQ(readFile(workbook), "an existing workbook");
        // Counts the folder's entries: the old workbook, plus the form file where one was written.
        // A temporary or half-written file left behind by the failed run would raise the number.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  c.formText.empty() ? 1 : 2);
    }
}

// Headings stop where an inserted one would push a row past the sheet's last; the run still
// finishes, and says once where the headings stop, only when it asked for them on each page.
TEST(MakeExcelList, WarnsOnceWhenTheHeadingsStopAtTheSheetsLastRow) {
    TemporaryFolder folder;
    // 32,000 labels and the form itself make 32,001 entries, which fit the sheet but leave too
    // little room for a heading on every page.
    const std::string big = folder.write("Big.frm", formFileOfLabels(32000));
    const std::string small = folder.write("Small.frm", formFileOfLabels(300));
    struct Case {
        const char* what;
        // A reference, so the large text of the path's owner is not copied; big and small live
        // until the test ends.
        const std::string& form;
        bool headingOnEachPage;
        bool warned;
    };
    const Case cases[] = {
        {"a full sheet", big, true, true},
        {"a full sheet without repeated headings", big, false, false},
        {"a sheet with room to spare", small, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExcelListInputs inputs;
        inputs.formFile = c.form;
        inputs.workbookFile = folder / "Out.xls";
        inputs.headingOnEachPage = c.headingOnEachPage;
        RecordingFeedback feedback;
        ASSERT_TRUE(MakeExcelList(inputs, feedback).finished);
        // The warning goes to the statuses and not to the messages, so a run that was warned still
        // reports only "Done!".
        EXPECT_EQ(feedback.messages, std::vector<std::string>{"Done!"});
        EXPECT_EQ(feedback.lastStatus(), "...Finished");
        const auto warnings =
            std::count_if(feedback.statuses.begin(), feedback.statuses.end(), [](const std::string& status) {
                return status.rfind("Warning: the heading could not be repeated past row ", 0) == 0;
            });
        EXPECT_EQ(warnings, c.warned ? 1 : 0);
        if (c.warned) {
            // The last status is "...Finished", so the warning has to be the one just before it.
            const std::string& warning = feedback.statuses[feedback.statuses.size() - 2];
            // The search starts at 9 to pass the colon of "Warning: ". The row number begins at
            // 52, the length of the prefix matched above, and stoi stops at the colon that follows
            // it.
            EXPECT_EQ(warning.substr(warning.find(':', 9)), ": a sheet holds at most 32767 rows");
            // The rows from 2 on are the 32,001 entries and the headings: 766 fit.
            EXPECT_LT(std::stoi(warning.substr(52)), 32767);
        }
    }
}
