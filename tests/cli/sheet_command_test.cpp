#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {
const std::string kForm =
    "Begin VB.Form frmMain\r\n   Caption = \"Main\"\r\n   Begin VB.Label lblA\r\n   End\r\n"
    "End\r\nAttribute VB_Name = \"frmMain\"\r\n";
}

TEST(SheetCommand, ExportsTheFormAndReportsOnStderr) {
    TemporaryFolder folder;
    const auto form = folder.write("Main.frm", kForm);
    const auto run = runProgram(ZELNOR_CLI_PATH, {"sheet", form, "-o", folder / "Main.xlsx"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(
        run.standardError,
        form + ": CP1252, plain ASCII\nfrmMain..done\nMain..done\nlblA..done\n...Saving: " +
            folder / "Main.xlsx" +
            "\n...Finished\nDone!\nDone! (CP1252, plain ASCII; zelnor-cli --encoding chooses another)\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Main.xlsx"));

    const auto options =
        runProgram(ZELNOR_CLI_PATH,
                   {"sheet", form, "-o", folder / "Options.xlsx", "--no-bold", "--no-repeat-heading",
                    "--no-wrap", "--portrait", "--widths", "1,2,3,4,5,6", "--encoding", "WINDOWS-1256"});
    EXPECT_EQ(options.exitStatus, 0) << options.standardError;
}

TEST(SheetCommand, ExitStatusTellsFinishedErrorAndUsage) {
    TemporaryFolder folder;
    const auto form = folder.write("Main.frm", kForm);
    const auto existing = folder.write("Out.xlsx", "kept");

    const auto missing = runProgram(ZELNOR_CLI_PATH, {"sheet", folder / "None.frm", "-o", existing});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.standardError.find("Error 53: File not found (" + folder / "None.frm" + ")\n"),
              std::string::npos)
        << missing.standardError;
    const auto badWidth =
        runProgram(ZELNOR_CLI_PATH, {"sheet", form, "-o", existing, "--widths", "1,2,,4,5,6"});
    EXPECT_EQ(badWidth.exitStatus, 1);
    EXPECT_EQ(readFile(existing), "kept");

    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"sheet", form},
             {"sheet", "-o", existing},
             {"sheet", form, "-o", existing, "--widths", "1,2,3,4,5"},
             {"sheet", form, "-o", existing, "--widths", "1,2,3,4,5,6,7"},
             {"sheet", form, "-o", existing, "--encoding", "NO-SUCH-PAGE"},
             {"sheet", form, "-o", existing, "--landscape"},
         }) {
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(runProgram(ZELNOR_CLI_PATH, arguments).exitStatus, 2);
    }
    EXPECT_EQ(readFile(existing), "kept");
    EXPECT_EQ(runProgram(ZELNOR_CLI_PATH, {"sheet", "--help"}).exitStatus, 0);
}
