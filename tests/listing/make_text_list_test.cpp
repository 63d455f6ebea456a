/*
 * Writes small form files into a temporary folder, runs the listing over them and compares the
 * records written, the feedback given and the result returned. Most tests go through listOneForm
 * or listForms, which gather all three into a Run; tests that reuse a state, break the output or
 * need their own feedback call MakeTextList directly. Expected records have twelve fields parted
 * by "~", and their order follows one rule: a block's record is normally written when the next
 * block starts, or at the end of the run for the last one. An expected record can therefore depend
 * on lines, or even a file, after the control's own.
 */
#include "listing/make_text_list.h"
#include "tests/support/big_forms.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace zelnor::listing;
using zelnor::test::formOfLabels;
using zelnor::test::readFile;
using zelnor::test::RecordingFeedback;
using zelnor::test::TemporaryFolder;

namespace {

// Joins lines with CR LF, as form files are written.
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (auto line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Cuts the output at each CR LF and drops the pair. The content must be empty or end with CR LF:
// "a\r\nb\r\n" gives "a" and "b", with start going 0, 3, 6, and empty content gives no records.
std::vector<std::string> recordsOf(const std::string& content) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find("\r\n", start);
        records.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return records;
}

// Holds everything in memory, so a Run stays usable after the temporary folder of its forms is
// gone.
struct Run {
    TextListResult result;
    RecordingFeedback feedback;
    std::vector<std::string> records;
};

// Runs the listing over `folder/forms` into `folder/out.txt`.
Run listForms(const TemporaryFolder& folder, bool recursive = true) {
    Run run;
    // A new state for each call, so no file list passes from one run to the next.
    TextListState state;
    const std::string output = folder / "out.txt";
    run.result = MakeTextList({folder / "forms", output, recursive, {}}, state, run.feedback);
    // A run can end before it creates the output; the records then stay empty.
    if (std::filesystem::exists(output))
        run.records = recordsOf(readFile(output));
    return run;
}

// One form file with the given body between the form's start and its end line.
Run listOneForm(std::initializer_list<std::string_view> body,
                std::string_view formLine = "Begin VB.Form frmMain ") {
    TemporaryFolder folder;
    std::string text = crlf({"VERSION 5.00"});
    text += std::string(formLine) + "\r\n";
    for (auto line : body)
        text += std::string(line) + "\r\n";
    // The unindented "End" is what ends the scan of the form. The attribute line after it must
    // leave no trace in the records.
    text += "End\r\nAttribute VB_Name = \"frmMain\"\r\n";
    folder.write("forms/Main.frm", text);
    return listForms(folder);
}

using Records = std::vector<std::string>;

const std::string_view kTwoButtons[] = {
    "   Caption         =   \"Main window\"",
    "   Begin VB.CommandButton A ",
    "      Caption         =   \"&OK\"",
    "      ToolTipText     =   \"Accept\"",
    "   End",
    "   Begin VB.CommandButton B",
    "      Index           =   3",
    "   End",
};

} // namespace

TEST(MakeTextList, ListsTheFormAndItsControlsNumberedFromZero) {
    // The lines are named one by one because an array does not convert to an initializer_list.
    const auto run = listOneForm({kTwoButtons[0], kTwoButtons[1], kTwoButtons[2], kTwoButtons[3],
                                  kTwoButtons[4], kTwoButtons[5], kTwoButtons[6], kTwoButtons[7]});
    EXPECT_EQ(run.records, (Records{
                               "0~Main~frmMain~0~0~0~0~Table~Field~Main window~0~0",
                               "1~Main~A~0~0~0~0~Table~Field~&OK~Accept~0",
                               "2~Main~B~3~0~0~0~Table~Field~None~0~0",
                           }));
    ASSERT_TRUE(run.result.finished);
    EXPECT_EQ(run.result.total, 3);
    EXPECT_EQ(run.feedback.lastStatus(), "...Finished - Control's processed: 3");
    // Busy is switched on once and off once over the whole run.
    EXPECT_EQ(run.feedback.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(run.feedback.messages.empty());
}

TEST(MakeTextList, CarriesTheLastControlOfAFileIntoTheNextFileAndCountsEveryFile) {
    TemporaryFolder folder;
    // Both files get the same body, so the expected records are the same whichever of them the
    // walk meets first. Each file's numbers start again at 0, while the total goes on to 6.
    const std::string body = crlf(
        {"Begin VB.Form frmOne", "   Begin VB.Label A", "   End", "   Begin VB.Label B", "   End", "End"});
    folder.write("forms/One.frm", body);
    folder.write("forms/sub/Two.frm", body);
    const auto run = listForms(folder);
    // B of the first file is written at the second file's first block start, with the saved number.
    const Records one{"0~One~frmOne~0~0~0~0~Table~Field~None~0~0", "1~One~A~0~0~0~0~Table~Field~None~0~0",
                      "2~One~B~0~0~0~0~Table~Field~None~0~0"};
    Records both = one;
    both.insert(both.end(), one.begin(), one.end());
    EXPECT_EQ(run.records, both);
    EXPECT_EQ(run.result.total, 6);
    EXPECT_EQ(run.result.fileCount, 2);
    // The statuses are indexed below, so the test stops here if the run did not go through both
    // files.
    ASSERT_EQ(run.feedback.repaints, 2);
    // The first status is blank, which puts the busy line of item 1 at statuses[1] and that of
    // item 2 at statuses[2], while progress is indexed from 0.
    EXPECT_EQ(run.feedback.statuses[0], "");
    EXPECT_EQ(run.feedback.statuses[1].rfind("...Busy: " + folder / "forms" + "/", 0), 0u);
    // Each "...Busy: " status tells the file's place among those CountFiles found.
    ASSERT_EQ(run.feedback.progress.size(), 2u);
    for (std::int64_t item = 1; item <= 2; ++item) {
        const auto& progress = run.feedback.progress[static_cast<std::size_t>(item - 1)];
        EXPECT_EQ(progress.item, item);
        EXPECT_EQ(progress.count, 2);
        EXPECT_EQ(run.feedback.statuses[static_cast<std::size_t>(item)], "...Busy: " + progress.subject);
    }

    // Without recursion forms/sub is left out, and the three controls of One.frm remain.
    const auto flat = listForms(folder, false);
    EXPECT_EQ(flat.result.total, 3);
}

TEST(MakeTextList, ScannerQuirksAreKept) {
    struct Case {
        const char* what;
        std::vector<std::string_view> body;
        Records expected;
    };
    // The scan looks for words anywhere in a line, in any letter case. In the first case " end "
    // inside the tip writes A on the spot as number 2, before "Late" is read, so its caption stays
    // "None". In the second, "begin " inside the caption first writes A, then opens a block; that
    // line has no dot, so its name is the whole line less its first space, and it is listed as
    // control 2 with the caption as well. "BeginProperty" has no space after "Begin", and an
    // indented "End" has none after it, so neither matches.
    const Case cases[] = {
        {"a property holding \" END \" writes the record at once, numbered one higher",
         {"   Begin VB.CommandButton A", "      ToolTipText     =   \"Go to the end of the list\"",
          "      Caption         =   \"Late\"", "   End"},
         {"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0",
          "2~Main~A~0~0~0~0~Table~Field~None~Go to the end of the list~0"}},
        {"a property holding \"BEGIN \" starts a block",
         {"   Begin VB.CommandButton A", "      Caption         =   \"Click to begin now\"", "   End"},
         {"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0", "1~Main~A~0~0~0~0~Table~Field~None~0~0",
          "2~Main~     Caption         =   \"Click to begin now\"~0~0~0~0~Table~Field~Click to begin "
          "now~0~0"}},
        {"a nested property block is no block start, and doubled quotes stay",
         {"   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}", "      Name = \"Arial\"",
          "   EndProperty", "   Begin VB.Label L", "      Caption         =   \"Say \"\"hi\"\"\"", "   End"},
         {"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0", "1~Main~L~0~0~0~0~Table~Field~Say \"\"hi\"\"~0~0"}},
        {"TabIndex is no index, a short caption value keeps the caption",
         {"   Begin VB.Label L", "      Caption         =   \"Name\"", "      CaptionPos      =   1",
          "      TabIndex        =   4", "   End"},
         {"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0", "1~Main~L~0~0~0~0~Table~Field~Name~0~0"}},
        {"an indented End writes nothing, the form's record comes at the next block start",
         {"   Begin VB.Frame F", "   End"},
         {"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0", "1~Main~F~0~0~0~0~Table~Field~None~0~0"}},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        std::string text = "Begin VB.Form frmMain\r\n";
        for (auto line : c.body)
            text += std::string(line) + "\r\n";
        folder.write("forms/Main.frm", text + "End\r\n");
        EXPECT_EQ(listForms(folder).records, c.expected) << c.what;
    }
}

TEST(MakeTextList, FormNamesLoseFrmWhereverItStands) {
    // A name holding "frm" in any letter case loses its first three characters, not the match
    // itself: "MainFrm" becomes "nFrm", and "Frm" becomes empty and is written as "0". One
    // trailing space is dropped, so "Main" with two keeps one. An MDIForm sets no form name, which
    // leaves "0" beside the control name "Main".
    const std::pair<const char*, const char*> cases[] = {
        {"Begin VB.Form frmMain", "0~Main~frmMain~"},
        {"Begin VB.Form MainFrm", "0~nFrm~MainFrm~"},
        {"Begin VB.Form Frm", "0~0~Frm~"},
        {"Begin VB.Form Main  ", "0~Main ~Main ~"},
        {"Begin VB.MDIForm Main", "0~0~Main~"},
    };
    for (const auto& [formLine, expectedStart] : cases) {
        const auto run = listOneForm({}, formLine);
        ASSERT_EQ(run.records.size(), 1u) << formLine;
        // rfind from position 0 can match only there, which makes it a test for the start of the
        // record.
        EXPECT_EQ(run.records[0].rfind(expectedStart, 0), 0u) << formLine << " gave " << run.records[0];
    }
}

TEST(MakeTextList, ListControlsListTheirColumnsInsteadOfThemselves) {
    // The list would be control 1; its columns take 1 plus their own number, here 2 to 4, and the
    // next control takes 1 plus the column count, so After is 4 again. The later Text(1) replaces
    // "Name", ColHeading(0) is passed over, and columns without a text, or with an empty one, read
    // "None". The index and tip stand before the count and are repeated in each column's record.
    const auto run = listOneForm({
        "   Begin MSComctlLib.ListView lvwFiles",
        "      ToolTipText     =   \"Files\"",
        "      Index           =   3",
        "      NumberColumns   =   3",
        "      ColHeading(1)   =   \"Name\"",
        "      Text(1)         =   \"File name\"",
        "      ColHeading(0)   =   \"ignored\"",
        "      colheading(3)   =   \"\"",
        "   End",
        "   Begin VB.Label After",
        "   End",
    });
    EXPECT_EQ(run.records, (Records{
                               "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0",
                               "2~Main~lvwFiles~3~0~1~0~Table~Field~File name~Files~0",
                               "3~Main~lvwFiles~3~0~2~0~Table~Field~None~Files~0",
                               "4~Main~lvwFiles~3~0~3~0~Table~Field~None~Files~0",
                               "4~Main~After~0~0~0~0~Table~Field~None~0~0",
                           }));
    // The total counts records, not distinct numbers: the form, three columns and After make 5,
    // although 4 occurs twice.
    EXPECT_EQ(run.result.total, 5);

    // A count too small for a double reads as no columns, as 0 does.
    for (const std::string count : {"0", "1e-320", "1e-400"}) {
        // MaxCols gives a column count just as NumberColumns does. A list with no columns gets no
        // record and uses up no number, so L is control 1.
        const std::string line = "      MaxCols         =   " + count;
        const auto none = listOneForm({"   Begin X.Grid G", line, "   End", "   Begin VB.Label L", "   End"});
        EXPECT_EQ(none.records, (Records{"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0",
                                         "1~Main~L~0~0~0~0~Table~Field~None~0~0"}))
            << count;
        EXPECT_EQ(none.result.total, 2) << count;
    }
}

// A list's headings are read up to the first line that holds " END" in any letter case, wherever
// it stands (a heading's own text included); a heading's text is found only after a space, even
// where the same letters come earlier without one.
TEST(MakeTextList, ListColumnsReadsHeadingsUpToTheFirstLineHoldingSpaceEnd) {
    // In the third line the first "ColHeading(" follows an "x", so the one after a space counts
    // and column 2 is "Two". "Weekend", the unindented "End" and "Send" have no space before "end"
    // and stop nothing. The TEXT(3) line does hold " eNd": its text is still taken, then the
    // reading stops, so column 4 stays "None".
    const auto run = listOneForm({
        "   Begin MSComctlLib.ListView lvw",
        "      NumberColumns   =   4",
        "      xColHeading(1 ColHeading(2) =   \"Two\"",
        "      Caption         =   \"Weekend\"",
        "End",
        "      ColHeading(1)   =   \"Send\"",
        "      TEXT(3)         =   \"The  eNd\"",
        "      ColHeading(4)   =   \"not read\"",
        "   End",
    });
    EXPECT_EQ(run.records, (Records{
                               "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0",
                               "2~Main~lvw~0~0~1~0~Table~Field~Send~0~0",
                               "3~Main~lvw~0~0~2~0~Table~Field~Two~0~0",
                               "4~Main~lvw~0~0~3~0~Table~Field~The  eNd~0~0",
                               "5~Main~lvw~0~0~4~0~Table~Field~None~0~0",
                           }));
}

TEST(MakeTextList, NoFormFileFinishesWithAMessageAndAnEmptyOutput) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "forms");
    const auto run = listForms(folder);
    EXPECT_TRUE(run.result.finished);
    EXPECT_EQ(run.feedback.messages,
              (std::vector<std::string>{"There are no valid *.frm files in this folder (" + folder / "forms" +
                                        ")"}));
    EXPECT_EQ(run.feedback.lastStatus(), "...Finished - Control's processed: 0");
    EXPECT_EQ(readFile(folder / "out.txt"), "");
}

TEST(MakeTextList, AnErrorEndsTheRunNamingFileAndLineAndKeepsWhatWasWritten) {
    struct Case {
        const char* what;
        std::vector<std::string_view> lines;
        std::string expectedMessageStart;
        std::int64_t line;
    };
    const Case cases[] = {
        {"no end line",
         {"Begin VB.Form frmMain", "   Begin VB.Label A", "   End", "   Begin VB.Label B"},
         "Error 62: Input past end of file",
         5},
        {"no space after the dot",
         {"Begin VB.Form frmMain", "   Begin VB.Label", "End"},
         "Error 5: Invalid procedure call or argument",
         2},
        {"a column count that is no number",
         {"Begin VB.Form frmMain", "   Begin X.Grid G", "      MaxCols = abc", "End"},
         "Error 13: Type mismatch",
         3},
        {"a negative column count",
         {"Begin VB.Form frmMain", "   Begin X.Grid G", "      MaxCols =   -1", "End"},
         "Error 5: Invalid procedure call or argument",
         3},
        {"a column index outside the table",
         {"Begin VB.Form frmMain", "   Begin X.Grid G", "      MaxCols =   1",
          "      ColHeading(2) =   \"x\"", "   End", "End"},
         "Error 9: Subscript out of range",
         4},
        {"an index line whose = is among its last three characters",
         {"Begin VB.Form frmMain", "   Index =", "End"},
         "Error 5: Invalid procedure call or argument",
         2},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        std::string text;
        for (auto line : c.lines)
            text += std::string(line) + "\r\n";
        // The message must show the form's full path, which write returns.
        const std::string path = folder.write("forms/Bad.frm", text);
        const auto run = listForms(folder);
        EXPECT_FALSE(run.result.finished) << c.what;
        ASSERT_EQ(run.feedback.messages.size(), 1u) << c.what;
        EXPECT_EQ(run.feedback.messages[0],
                  c.expectedMessageStart + " (" + path + ", line " + std::to_string(c.line) + ")")
            << c.what;
        EXPECT_EQ(run.feedback.lastStatus().find("Finished"), std::string::npos) << c.what;
        // Busy must be cleared on the way out of a failed run too.
        EXPECT_FALSE(run.feedback.busy) << c.what;
    }
    // What was written before the error stays.
    TemporaryFolder folder;
    // The form is written when A starts and A when B starts. B is still waiting for a next block
    // when the input ends, so it is missing from the output.
    folder.write("forms/Bad.frm",
                 crlf({"Begin VB.Form frmMain", "   Begin VB.Label A", "   End", "   Begin VB.Label B"}));
    EXPECT_EQ(listForms(folder).records, (Records{"0~Main~frmMain~0~0~0~0~Table~Field~None~0~0",
                                                  "1~Main~A~0~0~0~0~Table~Field~None~0~0"}));
}

TEST(MakeTextList, OutputFailuresEndTheRunAndASecondRunSucceeds) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", crlf({"Begin VB.Form frmMain", "End"}));
    // One state serves all the failing runs and the good one after them, so anything a failure
    // left behind would show in the last run.
    TextListState state;
    // The failures come at different points: a missing name, a folder that does not exist, a "*"
    // in the name, and /dev/full, a Linux device that opens normally but refuses what is written
    // to it.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Error 52: Bad file name or number (Text Filename is empty)"},
        {folder / "missing/out.txt", "Error 76: Path not found (" + folder / "missing/out.txt" + ")"},
        {folder / "*.txt", "Error 52: Bad file name or number (" + folder / "*.txt" + ")"},
        {"/dev/full", "Error 61: Disk full (/dev/full)"},
    };
    for (const auto& [output, message] : cases) {
        RecordingFeedback feedback;
        const auto result = MakeTextList({folder / "forms", output, true, {}}, state, feedback);
        EXPECT_FALSE(result.finished) << output;
        EXPECT_EQ(feedback.messages, std::vector<std::string>{message}) << output;
        EXPECT_FALSE(feedback.busy);
    }
    RecordingFeedback feedback;
    EXPECT_TRUE(MakeTextList({folder / "forms", folder / "out.txt", true, {}}, state, feedback).finished);
    EXPECT_EQ(readFile(folder / "out.txt"), "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n");
    // Each run walks the same single form, so entries kept from the earlier runs would make the
    // list longer than three.
    EXPECT_EQ(state.FileList.size(), 3u) << "a second run lists only its own files";
}

// A form the walk listed that has become a link to the output by the time it is read: the walk's
// check cannot see it, so the open is checked again, and the run ends with error 75.
TEST(MakeTextList, AFormThatBecomesTheOutputAfterTheWalkEndsTheRunWithError75) {
    TemporaryFolder folder;
    folder.write("forms/A.frm", crlf({"Begin VB.Form frmA", "End"}));
    folder.write("forms/B.frm", crlf({"Begin VB.Form frmB", "End"}));
    const std::string output = folder / "out.txt";

    // When the first form is shown busy, the other one is swapped for a link to the output.
    class SwappingFeedback : public RecordingFeedback {
    public:
        // Only a reference to the folder is kept, so the folder must outlive the feedback; the
        // test declares it first.
        explicit SwappingFeedback(const TemporaryFolder& folder) : m_folder(folder) {}
        void setProgressStatus(std::string_view text, const zelnor::base::RunProgress& progress) override {
            if (progress.item == 1) {
                // Whichever form the walk puts first, the other one is swapped, so the test does
                // not rest on the walk's order.
                const bool firstIsA = progress.subject.ends_with("A.frm");
                const std::string other = m_folder / (firstIsA ? "forms/B.frm" : "forms/A.frm");
                std::filesystem::remove(other);
                // A relative link is resolved from its own folder, forms, so "../out.txt" leads to
                // the output beside it.
                std::filesystem::create_symlink("../out.txt", other);
            }
            // The base class still records the call; the count of forms shown is checked at the
            // end.
            RecordingFeedback::setProgressStatus(text, progress);
        }

    private:
        const TemporaryFolder& m_folder;
    };
    SwappingFeedback feedback(folder);
    TextListState state;
    // In order: workers could have read the other form before it was swapped.
    const auto result = MakeTextList({folder / "forms", output, true, {}, 1}, state, feedback);
    EXPECT_FALSE(result.finished);
    EXPECT_EQ(feedback.messages,
              std::vector<std::string>{
                  "Error 75: Path/File access error: the output is one of the form files (" + output + ")"});
    EXPECT_EQ(feedback.progress.size(), 1u) << "the output is never shown as a form";
}

// An empty folder would be the root folder, walked to its end: the run ends before it opens anything.
TEST(MakeTextList, AnEmptyFolderEndsTheRunAtOnceNamingTheField) {
    TemporaryFolder folder;
    // The output exists beforehand with known text, so opening it for writing would show as lost
    // content.
    const std::string output = folder.write("out.txt", "kept");
    TextListState state;
    // A list left by an earlier run, which must come through untouched because the run ends before
    // its walk.
    state.FileList = {"", "/earlier/Main.frm", ""};
    RecordingFeedback feedback;
    const auto result = MakeTextList({"", output, true}, state, feedback);
    EXPECT_FALSE(result.finished);
    EXPECT_EQ(feedback.messages,
              std::vector<std::string>{"Error 52: Bad file name or number (Forms Folder is empty)"});
    EXPECT_EQ(feedback.lastStatus(), "...Stopped by an error - Control's processed: 0");
    EXPECT_FALSE(feedback.busy);
    EXPECT_EQ(readFile(output), "kept");
    EXPECT_EQ(state.FileList.size(), 3u) << "nothing was listed";
}

TEST(MakeTextList, LoneLineFeedsEndLinesToo) {
    TemporaryFolder folder;
    folder.write(
        "forms/Unix.frm",
        "Begin VB.Form frmUnix\n   Begin VB.Label A\n      Caption         =   \"x\"\n   End\nEnd\n");
    // The input has bare line feeds, but recordsOf splits at CR LF, so the records still have to
    // be written with the pair.
    EXPECT_EQ(listForms(folder).records,
              (Records{"0~Unix~frmUnix~0~0~0~0~Table~Field~None~0~0", "1~Unix~A~0~0~0~0~Table~Field~x~0~0"}));
}

TEST(MakeTextList, MoreThan32767ControlsInOneFileIsAnOverflowButTheTotalIsNot) {
    TemporaryFolder folder;
    // The form block itself is control 0: labels 1 to 32,766 make 32,767 controls.
    const std::string text = formOfLabels(32766);
    folder.write("forms/Big.frm", text);
    folder.write("forms/sub/Big.frm", text);
    auto run = listForms(folder);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a good run.
    ASSERT_TRUE(run.result.finished) << run.feedback.messages.front();
    EXPECT_EQ(run.result.total, 2 * 32767);
    EXPECT_EQ(run.feedback.lastStatus(), "...Finished - Control's processed: 65534");

    // The earlier forms must go, or they would be listed along with the new one and add their
    // records to the output.
    std::filesystem::remove_all(folder.path() / "forms");
    folder.write("forms/More.frm", formOfLabels(32767));
    run = listForms(folder);
    EXPECT_FALSE(run.result.finished);
    ASSERT_EQ(run.feedback.messages.size(), 1u);
    EXPECT_EQ(run.feedback.messages[0], "Error 6: Overflow (" + folder / "forms/More.frm" + ", line " +
                                            std::to_string(2 + 2 * 32766) + ")");
    EXPECT_EQ(run.records.size(), 32767u) << "the records before the error stay";
}
