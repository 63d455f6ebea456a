// A project (.vbp) or project group (.vbg) as the input of a text run: the files it names, in its
// order, each once, found as the designer's platform finds them.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using zelnor::test::runProgram;
using zelnor::test::runReaderScript;
using zelnor::test::TemporaryFolder;

namespace {

// A form without controls gives one record, its own. The name goes into the form's name, so
// form("About") declares frmAbout and the records of two such forms differ.
std::string form(const std::string& name) {
    return "VERSION 5.00\r\nBegin VB.Form frm" + name + "\r\nEnd\r\n";
}

// The forms of a code base laid out as projects often are: a project folder, forms beside it.
void writeCodeBase(const TemporaryFolder& folder) {
    // The names on disk differ in case from those in App.vbp: About.FRM is asked for as about.frm
    // and About.frm, shared/Shared.frm as ..\Shared\SHARED.frm. The listing has to give the
    // spelling on disk.
    folder.write("base/app/About.FRM", form("About"));
    folder.write("base/app/Gauge.ctl", "VERSION 5.00\r\nBegin VB.UserControl Gauge\r\nEnd\r\n");
    folder.write("base/forms/Main.frm", form("Main"));
    folder.write("base/shared/Shared.frm", form("Shared"));
    // Only the Form and UserControl entries belong in the listing. Helpers.bas and Report.Dsr are
    // never written to the folder, so a run that ends with status 0 also shows that their absence
    // is no error. The last entry names About again, which must not list it twice.
    folder.write("base/app/App.vbp", "Type=Exe\r\n"
                                     "Form=about.frm\r\n"
                                     "Module=Helpers; Helpers.bas\r\n"
                                     "Form=..\\forms\\Main.frm\r\n"
                                     "Designer=Report.Dsr\r\n"
                                     "UserControl=Gauge.ctl\r\n"
                                     "Form=..\\Shared\\SHARED.frm\r\n"
                                     "Form=About.frm\r\n");
    // The two shared forms stand here in the opposite order to App.vbp, so the order of a group's
    // listing tells which project was read first.
    folder.write("base/app/Tool.vbp", "Form=..\\shared\\Shared.frm\r\nForm=..\\forms\\Main.frm\r\n");
    // Tool.vbp comes first, through the StartupProject line, and gives Shared and Main. App.vbp
    // then adds only About and Gauge, as its other forms are already named.
    folder.write("base/app/All.vbg", "VBGROUP 5.0\r\nStartupProject=Tool.vbp\r\nProject=App.vbp\r\n");
}

// The first field of each CSV record below the header, as Python's csv module reads it.
std::vector<std::string> filesOf(const std::string& csvPath) {
    std::vector<std::string> files;
    std::istringstream lines(runReaderScript("read_records.py", {"csv", csvPath}));
    std::string line;
    std::getline(lines, line); // the header
    // The script prints a record as ["app/About.FRM", 2, ...]. The name starts after the two
    // characters [" and ends before the next quote: here the quote is found at 15, so 13
    // characters are taken.
    while (std::getline(lines, line))
        files.push_back(line.substr(2, line.find('"', 2) - 2));
    return files;
}

} // namespace

TEST(ReadersProjects, TheFilesComeInTheProjectsOrderEachOnceNamedBelowTheRoot) {
    TemporaryFolder folder;
    writeCodeBase(folder);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"base/app/App.vbp", {"app/About.FRM", "forms/Main.frm", "app/Gauge.ctl", "shared/Shared.frm"}},
        // Two projects share their forms: each is listed once, where it is first named.
        {"base/app/All.vbg", {"shared/Shared.frm", "forms/Main.frm", "app/About.FRM", "app/Gauge.ctl"}},
    };
    // The workers name the files as the writer does.
    for (const auto& [project, files] : cases) {
        // The order must hold with four workers as well as with one, whichever form is finished
        // first.
        for (const std::string jobs : {"1", "4"}) {
            SCOPED_TRACE(project + " jobs " + jobs);
            const std::string output = folder / "out.csv";
            const auto run = runProgram(ZELNOR_CLI_PATH, {"text", folder / project, "-o", output, "--format",
                                                          "csv", "--quiet", "-j", jobs});
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            // Records in a row from one file count as one. Only the last name kept is compared, so
            // a file that came back after another one would still appear twice and fail the test.
            std::vector<std::string> once;
            for (const auto& file : filesOf(output))
                if (once.empty() || once.back() != file)
                    once.push_back(file);
            EXPECT_EQ(once, files);
        }
    }
}

// The missing form is the second of three, so the same project shows what becomes of the form
// before it and the form after it, first without and then with --keep-going. Both runs end with
// status 1.
TEST(Projects, AMissingFormNamesTheProjectAndItsLine) {
    TemporaryFolder folder;
    writeCodeBase(folder);
    folder.write("base/app/Broken.vbp",
                 "Form=About.frm\r\nForm=..\\forms\\Gone.frm\r\nForm=..\\forms\\Main.frm\r\n");
    const std::string project = folder / "base/app/Broken.vbp";

    const auto stopped = runProgram(ZELNOR_CLI_PATH, {"text", project, "-o", "-"});
    EXPECT_EQ(stopped.exitStatus, 1);
    // The form is named as the project writes it, backslashes included, and followed by the
    // project's path and the line of the entry.
    EXPECT_NE(stopped.standardError.find("Error 53: File not found: ..\\forms\\Gone.frm (" + project +
                                         ", line 2)\n"),
              std::string::npos)
        << stopped.standardError;
    // The form's own record waits for the next block, which the run never reaches.
    EXPECT_EQ(stopped.standardOutput, "");

    const auto passed = runProgram(ZELNOR_CLI_PATH, {"text", project, "-o", "-", "--keep-going"});
    EXPECT_EQ(passed.exitStatus, 1);
    EXPECT_NE(passed.standardError.find(project + ":2: Error 53: File not found: ..\\forms\\Gone.frm\n"),
              std::string::npos)
        << passed.standardError;
    // The missing form counts in the total of 3 and as the 1 failed. The 2 controls are the
    // records of frmAbout and frmMain themselves.
    EXPECT_NE(passed.standardError.find("2 of 3 form files listed, 1 failed, 2 controls\n"),
              std::string::npos);
    EXPECT_EQ(passed.standardOutput, "0~About~frmAbout~0~0~0~0~Table~Field~None~0~0\r\n"
                                     "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n");

    // A group's missing project names the group's line.
    folder.write("base/app/Gone.vbg", "VBGROUP 5.0\r\nProject=Tool.vbp\r\nProject=..\\old\\Old.vbp\r\n");
    const auto group =
        runProgram(ZELNOR_CLI_PATH, {"text", folder / "base/app/Gone.vbg", "-o", "-", "--keep-going"});
    EXPECT_EQ(group.exitStatus, 1);
    EXPECT_NE(group.standardError.find(folder / "base/app/Gone.vbg" +
                                       ":3: Error 53: File not found: ..\\old\\Old.vbp\n"),
              std::string::npos)
        << group.standardError;
    // A project that cannot be read adds no forms to the total, so the two forms of Tool.vbp are 2
    // of 2 with 0 failed. The exit status of 1 is then what tells a script that something was
    // missing.
    EXPECT_NE(group.standardError.find("2 of 2 form files listed, 0 failed, 2 controls\n"),
              std::string::npos);
}

TEST(Projects, AProjectThatIsMissingOrNamesTheOutputEndsTheRunLeavingTheOutput) {
    TemporaryFolder folder;
    writeCodeBase(folder);
    const std::string kept = folder.write("kept.txt", "earlier listing\r\n");
    // The output exists before the run and must keep its text, so it may not be emptied before the
    // project has been found.
    const auto missing = runProgram(ZELNOR_CLI_PATH, {"text", folder / "base/app/None.vbp", "-o", kept});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.standardError.find("Error 53: File not found (" + folder / "base/app/None.vbp" + ")"),
              std::string::npos)
        << missing.standardError;
    EXPECT_EQ(zelnor::test::readFile(kept), "earlier listing\r\n");

    // The output is one of the project's own forms, which App.vbp reaches by another spelling,
    // ..\forms\Main.frm. The run has to see that both are the same file before it writes, or the
    // listing would replace the form.
    const auto named = runProgram(
        ZELNOR_CLI_PATH, {"text", folder / "base/app/App.vbp", "-o", folder / "base/forms/Main.frm"});
    EXPECT_EQ(named.exitStatus, 1);
    EXPECT_NE(named.standardError.find("Error 75"), std::string::npos) << named.standardError;
    EXPECT_EQ(zelnor::test::readFile(folder / "base/forms/Main.frm"), form("Main"));
}
