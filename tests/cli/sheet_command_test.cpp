/*
 * Runs the command-line program as a child process with its sheet command and judges it from
 * outside: by exit status, by the text on stderr and by what is left on disk. A test writes its
 * forms into a TemporaryFolder of its own, passes their paths to runProgram and compares the
 * outcome. The first two tests cover a plain run and the statuses 0, 1 and 2; the last two cover
 * runs that succeed with a warning, about an unreadable font and about headings that run out of
 * rows.
 */
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "workbook/font_metrics.h"

#include <filesystem>
#include <gtest/gtest.h>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {
// One form with one label, in ASCII bytes alone, which is why the first status line expected below
// ends in "plain ASCII". The Attribute line closes the form's description.
const std::string kForm =
    "Begin VB.Form frmMain\r\n   Caption = \"Main\"\r\n   Begin VB.Label lblA\r\n   End\r\n"
    "End\r\nAttribute VB_Name = \"frmMain\"\r\n";
}

TEST(SheetCommand, ExportsTheFormAndReportsOnStderr) {
    TemporaryFolder folder;
    const auto form = folder.write("Main.frm", kForm);
    const auto run = runProgram(ZELNOR_CLI_PATH, {"sheet", form, "-o", folder / "Main.xlsx"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The whole of stderr is compared, so a status line added, dropped or moved fails here.
    EXPECT_EQ(run.standardError,
              form + ": CP1252, plain ASCII\nfrmMain..done\nMain..done\nlblA..done\n...Saving: " +
                  folder / "Main.xlsx" + "\n...Finished\nDone!\n");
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
    // Holds a known text so that a refused run that had already opened its output would show as a
    // changed file.
    const auto existing = folder.write("Out.xlsx", "kept");

    const auto missing = runProgram(ZELNOR_CLI_PATH, {"sheet", folder / "None.frm", "-o", existing});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.standardError.find("Error 53: File not found (" + folder / "None.frm" + ")\n"),
              std::string::npos)
        << missing.standardError;
    // Six fields with the third left empty: the count is right, so this is no usage error (2) but
    // ends as a run error (1), unlike the lists of five and seven widths below.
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

// A font the row heights need that cannot be read is named once, the heights are then counted in
// characters, and the run finishes as before; a font no row needs is not named.
TEST(SheetCommand, NamesAnUnreadableFontOnlyWhenARowNeedsIt) {
    using zelnor::workbook::font_metrics::PinnedFonts;
    // The values are indexes into what pinnedFonts() returns, so their order must follow the order
    // there.
    enum Font : std::size_t { Carlito, CarlitoBold, DejaVu, DejaVuBold, Droid };
    const PinnedFonts pinned = zelnor::workbook::font_metrics::pinnedFonts();
    const std::string chinese =
        "Begin VB.Form frmMain\r\n   Caption = \"客户\"\r\n   Begin VB.Label lblA\r\n      Caption = "
        "\"名称\"\r\n   End\r\nEnd\r\nAttribute VB_Name = \"frmMain\"\r\n";
    struct Case {
        Font hidden;
        bool chineseForm;
        std::vector<std::string> options;
        bool warned;
    };
    const Case cases[] = {
        {Carlito, false, {}, true},
        {CarlitoBold, false, {}, true}, // the bold heading row
        {CarlitoBold, false, {"--no-bold"}, false},
        {Droid, false, {}, false},
        {Droid, true, {}, true},
        {Droid, true, {"--no-wrap"}, false}, // one line a row: nothing is measured
        {DejaVuBold, true, {}, false},       // the Chinese texts are in no bold row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(pinned[c.hidden].name) +
                     (c.chineseForm ? ", Chinese form" : ", Latin form"));
        TemporaryFolder folder;
        std::filesystem::create_directory(folder / "fonts");
        // Links the pinned fonts except the hidden one into a folder of their own, so the program
        // finds no file at the hidden font's path while the others read as usual.
        for (std::size_t font = 0; font < pinned.size(); ++font) {
            const std::filesystem::path file(pinned[font].path);
            if (font != c.hidden)
                std::filesystem::create_symlink(file, folder / ("fonts/" + file.filename().string()));
        }
        const auto form = folder.write("Main.frm", c.chineseForm ? chinese : kForm);
        // env takes the NAME=value words before the command, so the font folder is set for this
        // child process alone and the test's own environment stays as it is.
        std::vector<std::string> arguments{
            "ZELNOR_FONT_DIR=" + folder / "fonts", ZELNOR_CLI_PATH, "sheet", form, "-o", folder / "Main.xls"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto run = runProgram("/usr/bin/env", arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Main.xls"));
        const std::string warning = "Warning: the font " + std::string(pinned[c.hidden].name) + " (" +
                                    folder / "fonts/" +
                                    std::filesystem::path(pinned[c.hidden].path).filename().string() +
                                    ") cannot be read; row heights are estimated by character count\n";
        const std::string end = c.warned ? warning + "...Finished\nDone!\n" : "...Finished\nDone!\n";
        EXPECT_TRUE(run.standardError.ends_with(end)) << run.standardError;
        // First and last occurrence are the same place for one warning and both npos for none; a
        // second warning would part them.
        EXPECT_EQ(run.standardError.find("Warning"), run.standardError.rfind("Warning")) << run.standardError;
        EXPECT_EQ(run.standardError.find("Warning") != std::string::npos, c.warned) << run.standardError;
    }
}

// A form whose rows and repeated headings would pass the sheet's last row: the run succeeds and
// says once, on stderr (even with --quiet), where the headings stop.
TEST(SheetCommand, WarnsWhereTheHeadingsStopAtTheSheetsLastRowAndSucceeds) {
    TemporaryFolder folder;
    std::string text = "VERSION 5.00\r\nBegin VB.Form frmBig\r\n";
    // 32000 labels fit into 32767 rows by themselves but leave at most 767 rows for everything
    // else, too few for the repeated headings.
    for (int label = 1; label <= 32000; ++label)
        text += "   Begin VB.Label L" + std::to_string(label) + "\r\n   End\r\n";
    const auto form = folder.write("Big.frm", text + "End\r\nAttribute VB_Name = \"frmBig\"\r\n");
    for (const std::string output : {"Big.xls", "Big.xlsx"}) {
        SCOPED_TRACE(output);
        const auto run = runProgram(ZELNOR_CLI_PATH, {"sheet", form, "-o", folder / output, "--quiet"});
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        const std::string start = "Warning: the heading could not be repeated past row ";
        // rfind with position 0 tries that place alone, so this asks that stderr begins with the
        // warning: --quiet has silenced the status lines that would come before it.
        ASSERT_EQ(run.standardError.rfind(start, 0), 0u) << run.standardError;
        EXPECT_TRUE(run.standardError.ends_with(": a sheet holds at most 32767 rows\nDone!\n"))
            << run.standardError;
        // The first warning stands at 0, so a search from 1 can find only a second one.
        EXPECT_EQ(run.standardError.find("Warning", 1), std::string::npos) << run.standardError;
    }
}
