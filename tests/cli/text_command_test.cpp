/*
 * Runs the program's text command as a child process over small folder trees and checks its exit
 * status, the status lines on stderr and the records it writes to a file or, with "-o -", to
 * standard output. The tests go from counting records, through the statuses 0, 1 and 2, to which
 * file kinds are listed and which form name a record carries. A record is one line with its fields
 * parted by '~'; the busy lines on stderr name the files being read, so the tests learn from them
 * what was listed.
 */
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {
// Two blocks, the form and its label, so a copy of this file adds two records: the counts 4 and 2
// below stand for two files and one file.
const std::string kForm = "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n";
}

TEST(TextCommand, ListsTheTreeAndReportsOnStderr) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    folder.write("forms/sub/Other.frm", kForm);
    const auto run = runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("...Busy: " + folder / "forms/Main.frm" + "\n"), std::string::npos);
    EXPECT_NE(run.standardError.find("...Finished - Control's processed: 4\n"), std::string::npos);
    const std::string records = readFile(folder / "out.txt");
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 4) << records;

    const auto flat =
        runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "flat.txt", "--no-recursive"});
    EXPECT_EQ(flat.exitStatus, 0);
    EXPECT_NE(flat.standardError.find("Control's processed: 2\n"), std::string::npos);
}

TEST(TextCommand, ExitStatusTellsFinishedErrorAndUsage) {
    TemporaryFolder folder;
    // The folder exists but holds no form, which is a finished run with a message, not an error.
    std::filesystem::create_directory(folder.path() / "none");
    const auto empty = runProgram(ZELNOR_CLI_PATH, {"text", folder / "none", "-o", folder / "out.txt"});
    EXPECT_EQ(empty.exitStatus, 0);
    EXPECT_NE(
        empty.standardError.find("There are no valid *.frm files in this folder (" + folder / "none" + ")\n"),
        std::string::npos);
    // An empty folder is no folder: it would be the root folder, walked to its end.
    const auto noFolder = runProgram(ZELNOR_CLI_PATH, {"text", "", "-o", folder / "out.txt"});
    EXPECT_EQ(noFolder.exitStatus, 1);
    EXPECT_NE(noFolder.standardError.find("Error 52: Bad file name or number (Forms Folder is empty)\n"),
              std::string::npos)
        << noFolder.standardError;

    folder.write("forms/Bad.frm", "Begin VB.Form frmBad\r\n");
    const auto failed = runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.standardError.find("Error 62: Input past end of file (" + folder / "forms/Bad.frm" +
                                        ", line 2)"),
              std::string::npos)
        << failed.standardError;
    const auto full = runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);

    EXPECT_EQ(runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms"}).exitStatus, 2);
    EXPECT_EQ(runProgram(ZELNOR_CLI_PATH, {"bogus"}).exitStatus, 2);
    EXPECT_EQ(runProgram(ZELNOR_CLI_PATH, {}).exitStatus, 2);
    EXPECT_EQ(runProgram(ZELNOR_CLI_PATH, {"text", "--help"}).exitStatus, 0);
}

TEST(TextCommand, KindsListUserControlsPagesAndDocumentsButNoDataLoadFile) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    folder.write("forms/Gauge.ctl",
                 "VERSION 5.00\r\nBegin VB.UserControl Gauge\r\n   Begin VB.Label B\r\n   End\r\nEnd\r\n");
    // The upper-case extension is listed under "pag" all the same.
    folder.write("forms/General.PAG", "VERSION 5.00\r\nBegin VB.PropertyPage General\r\nEnd\r\n");
    folder.write("forms/sub/Doc.dob", "VERSION 5.00\r\nBegin VB.UserDocument Doc\r\nEnd\r\n");
    // A data-load control file, and a form description under a name of no listed kind.
    folder.write("forms/orders.ctl", "LOAD DATA\r\nINFILE 'orders.dat'\r\nINTO TABLE orders\r\n");
    folder.write("forms/Gauge.ctx", "VERSION 5.00\r\nBegin VB.UserControl Gauge\r\nEnd\r\n");
    // Options, then the files expected, as paths below forms in byte order: capitals come before
    // "sub", and "Gauge" before "General". The last case finds nothing, since the one .dob file
    // lies in sub, and still exits with 0.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
        {{}, {"Main.frm"}},
        {{"--kinds", "frm"}, {"Main.frm"}},
        {{"--kinds", "ctl"}, {"Gauge.ctl"}},
        {{"--kinds", "frm,ctl,pag,dob"}, {"Gauge.ctl", "General.PAG", "Main.frm", "sub/Doc.dob"}},
        {{"--kinds", "dob", "--no-recursive"}, {}},
    };
    for (const auto& [options, listed] : cases) {
        SCOPED_TRACE(options.empty() ? "(default)" : options[1]);
        std::vector<std::string> arguments{"text", folder / "forms", "-o", "-"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        std::vector<std::string> busy;
        std::istringstream lines(run.standardError);
        // 9 is the length of "...Busy: "; cutting that and the folder's path with its slash leaves
        // "Main.frm" or "sub/Doc.dob".
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("...Busy: "))
                busy.push_back(line.substr(9 + (folder / "forms/").size()));
        // Sorted so that the test does not depend on the order in which the files are walked.
        std::sort(busy.begin(), busy.end());
        EXPECT_EQ(busy, listed);
        // Passed over without a word: nothing but the busy lines and the end.
        EXPECT_EQ(run.standardError.find("orders"), std::string::npos);
    }
}

// A user control names its form in its first block, whatever file was listed before it, in order
// and read ahead alike; a .frm file keeps naming its form only in a VB.Form block.
TEST(TextCommand, AUserControlsRecordsCarryItsOwnName) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    folder.write("forms/Gauge.ctl",
                 "VERSION 5.00\r\nBegin VB.UserControl Gauge\r\n   Begin VB.Label B\r\n   End\r\nEnd\r\n");
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + jobs);
        const auto run = runProgram(
            ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "-", "--kinds", "frm,ctl", "--jobs", jobs});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        std::istringstream records(run.standardOutput);
        int ofGauge = 0;
        for (std::string record; std::getline(records, record);) {
            std::vector<std::string> fields;
            std::istringstream split(record);
            for (std::string field; std::getline(split, field, '~');)
                fields.push_back(field);
            // Guards the indexes 1 and 2 below; ASSERT ends the test rather than reading past the
            // fields.
            ASSERT_GE(fields.size(), 3u) << record;
            // Field 2 is the control's name and field 1 its form's. The label here is B and the
            // one in Main.frm is A, so the two files' records cannot be confused.
            if (fields[2] == "Gauge" || fields[2] == "B") {
                EXPECT_EQ(fields[1], "Gauge") << record;
                ++ofGauge;
            }
        }
        // Without this count the loop would pass on output that has no Gauge record at all.
        EXPECT_EQ(ofGauge, 2) << run.standardOutput;
    }
}
