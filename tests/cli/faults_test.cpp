// Faults met from outside, end to end through zelnor-cli: each run ends the way it should, says in
// stderr which file failed and why, and loses nothing it had already written.
#include "tests/support/big_forms.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using zelnor::test::ProgramResult;
using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace fs = std::filesystem;

namespace {

const std::string kForm = "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n";

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

ProgramResult runCli(const std::vector<std::string>& arguments) {
    return runProgram(ZELNOR_CLI_PATH, arguments);
}

std::optional<ProgramResult> runCliUnprivileged(const std::vector<std::string>& arguments) {
    return zelnor::test::runProgramUnprivileged(ZELNOR_CLI_PATH, arguments);
}

// A folder that an unprivileged run can enter and write into.
void openToEveryone(const fs::path& folder) {
    fs::permissions(folder, fs::perms::all);
}

// Whether the sheet run is in this build: its help names the form file it takes.
bool sheetRunAvailable() {
    return contains(runProgram("/bin/sh", {"-c", "\"$0\" sheet --help 1>&2", ZELNOR_CLI_PATH}).standardError,
                    "FORM");
}

} // namespace

// A form file that cannot be read ends the run with the error and the file's name; the records of
// the files read before it stay in the output.
TEST(Faults, FormFileThatCannotBeReadEndsTheRunNamingIt) {
    struct Case {
        const char* name;
        std::string expectedError;
        // Makes `path` a form file that fails; false when this system cannot set the fault up.
        bool (*makeFault)(const std::string& path);
    };
    const Case cases[] = {
        // A link whose target is gone: the walk lists it as a file, the open finds nothing, as when
        // the file disappears between the listing and the reading.
        {"vanished", "Error 53: File not found",
         [](const std::string& path) { return symlink("Gone.frm", path.c_str()) == 0; }},
        // A file that opens but fails to read: the process's memory at address 0 is never mapped.
        {"read failure", "Error 57: Device I/O error",
         [](const std::string& path) {
             return fs::exists("/proc/self/mem") && symlink("/proc/self/mem", path.c_str()) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        folder.write("forms/A/First.frm", kForm);
        fs::create_directories(folder.path() / "forms/B");
        const std::string broken = folder / "forms/B/Broken.frm";
        if (!c.makeFault(broken)) {
            std::printf("%s: this system cannot set the fault up, case skipped\n", c.name);
            continue;
        }
        // The walk takes the folders in the system's order; the first one read is listed first.
        const bool firstIsReadFirst =
            fs::directory_iterator(folder.path() / "forms")->path().filename() == "A";

        const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, c.expectedError + " (" + broken)) << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError;
        // The form and its label: the label's record waits for the next block start, which never comes.
        if (firstIsReadFirst) {
            EXPECT_EQ(readFile(folder / "out.txt"), "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n");
        }
    }
}

TEST(Faults, FormFileWithoutReadPermissionEndsTheRunNamingIt) {
    TemporaryFolder folder;
    openToEveryone(folder.path());
    const std::string form = folder.write("forms/Locked.frm", kForm);
    fs::permissions(form, fs::perms::none);
    fs::create_directories(folder.path() / "out");
    openToEveryone(folder.path() / "out");

    const auto run = runCliUnprivileged({"text", folder / "forms", "-o", folder / "out/out.txt"});
    if (!run)
        GTEST_SKIP() << "running as root without a way to run as another user: root reads any file";
    EXPECT_EQ(run->exitStatus, 1) << run->standardError;
    EXPECT_TRUE(contains(run->standardError, "Error 70: Permission denied (" + form + ")"))
        << run->standardError;
}

// A folder that does not exist holds no form file: the run says so and ends normally, its output
// empty.
TEST(Faults, MissingFolderHoldsNoFormFile) {
    TemporaryFolder folder;
    const auto run = runCli({"text", folder / "no such folder", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "There are no valid *.frm files in this folder\n"))
        << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "...Finished - Control's processed: 0\n")) << run.standardError;
    EXPECT_EQ(readFile(folder / "out.txt"), "");
}

// Output faults: the run ends before any form file is read, naming the output file and the reason.
TEST(Faults, OutputThatCannotBeWrittenEndsTheRunNamingIt) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    fs::create_directories(folder.path() / "a folder");
    struct Case {
        std::string output;
        std::string expected;
    };
    const Case cases[] = {
        {folder / "missing/out.txt", "Error 76: Path not found (" + folder / "missing/out.txt" + ")"},
        {folder / "a folder", "Error 75: Path/File access error (" + folder / "a folder" + ")"},
        // Opening succeeds; the records reach the device when the buffer is flushed, at the close.
        {"/dev/full", "Error 61: Disk full (/dev/full)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const auto run = runCli({"text", folder / "forms", "-o", c.output});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, c.expected)) << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError;
    }
}

// A link back to a folder above is not entered, so the walk ends and lists each form file once.
TEST(Faults, FolderLinkLoopEndsTheWalk) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    folder.write("forms/sub/Other.frm", "Begin VB.Form frmOther\r\nEnd\r\n");
    fs::create_directory_symlink("..", folder.path() / "forms/sub/up");
    fs::create_directory_symlink(folder.path() / "forms", folder.path() / "forms/sub/again");

    const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "...Finished - Control's processed: 3\n")) << run.standardError;
    EXPECT_EQ(lineCount(readFile(folder / "out.txt")), 3u);
}

// The 32,768th form file of a run has no slot: the folder listing it reports the overflow the way
// the walk reports its errors, counts nothing, and the run goes on with the files counted elsewhere.
TEST(Faults, The32768thFormFileIsReportedAndTheRunGoesOn) {
    TemporaryFolder folder;
    const fs::path many = folder.path() / "forms/many";
    const fs::path one = folder.path() / "forms/one";
    fs::create_directories(many);
    fs::create_directories(one);
    for (int i = 1; i <= 32767; ++i)
        folder.write("forms/many/F" + std::to_string(i) + ".frm",
                     "Begin VB.Form frm" + std::to_string(i) + "\r\nEnd\r\n");
    folder.write("forms/one/Last.frm", "Begin VB.Form frmLast\r\nEnd\r\n");
    // Whichever folder the system lists first keeps its files; the other one meets the overflow.
    const bool manyFirst = fs::directory_iterator(folder.path() / "forms")->path() == many;
    const int expected = manyFirst ? 32767 : 1;

    const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError.substr(0, 2000);
    const auto& err = run.standardError;
    const std::string message = "Error 6: Overflow In ListFiles\n";
    const auto first = err.find(message);
    EXPECT_NE(first, std::string::npos) << err.substr(0, 2000);
    EXPECT_EQ(err.find(message, first + 1), std::string::npos) << "one message for the one failing folder";
    EXPECT_TRUE(contains(err, "...Finished - Control's processed: " + std::to_string(expected) + "\n"));
    EXPECT_EQ(lineCount(readFile(folder / "out.txt")), static_cast<std::size_t>(expected));
}

// The 32,768th block start of a form file overflows its 16-bit control count: error 6 at that
// line, with every record written before it kept.
TEST(Faults, FormWithMoreThan32767ControlsEndsWithOverflowKeepingTheRecords) {
    TemporaryFolder folder;
    const std::string path = folder.write("forms/Big.frm", zelnor::test::formOfLabels(32767));

    const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    // Line 1 opens the form, label i begins on line 2i: label 32,767 is the 32,768th block.
    EXPECT_TRUE(contains(run.standardError, "Error 6: Overflow (" + path + ", line 65534)"))
        << run.standardError;
    const std::string records = readFile(folder / "out.txt");
    EXPECT_EQ(lineCount(records), 32767u);
    EXPECT_TRUE(records.ends_with("32766~Big~L32766~0~0~0~0~Table~Field~None~0~0\r\n"));
}

// A worksheet has rows 1 to 32,767: the control that would need row 32,768 ends the run with
// error 6, and no workbook is saved.
TEST(Faults, WorksheetPastRow32767EndsWithOverflowAndSavesNothing) {
    if (!sheetRunAvailable())
        GTEST_SKIP() << "this build has no sheet run";
    TemporaryFolder folder;
    // The heading takes row 1, the form row 2: control i takes row i + 2.
    const std::string path = folder.write("Big.frm", zelnor::test::formFileOfLabels(32766));
    const std::string workbook = folder / "Big.xls";

    const auto run = runCli({"sheet", path, "-o", workbook});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "Error 6: Overflow")) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, path)) << run.standardError;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "nothing beside the form file, no workbook and no temporary file";
}

// A save that cannot write into the workbook's folder is error 1004 naming the reason, and the
// workbook already there keeps every byte.
TEST(Faults, WorkbookInReadOnlyFolderIsLeftByteForByte) {
    if (!sheetRunAvailable())
        GTEST_SKIP() << "this build has no sheet run";
    TemporaryFolder folder;
    openToEveryone(folder.path());
    const std::string form =
        folder.write("Main.frm", "VERSION 5.00\r\n" + kForm + "Attribute VB_Name = \"frmMain\"\r\n");
    fs::permissions(form, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const std::string name : {"Kept.xls", "Kept.xlsx"}) {
        SCOPED_TRACE(name);
        const fs::path locked = folder.path() / ("locked " + name);
        const std::string existing = folder.write(locked.filename().string() + "/" + name,
                                                  std::string("earlier workbook \0\x01 bytes", 26));
        // Read and enter, but no write: the save can make no temporary file beside the workbook.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const auto run = runCliUnprivileged({"sheet", form, "-o", existing});
        fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
        if (!run)
            GTEST_SKIP()
                << "running as root without a way to run as another user: root writes into any folder";
        EXPECT_EQ(run->exitStatus, 1) << run->standardError;
        EXPECT_TRUE(contains(run->standardError, "Error 1004")) << run->standardError;
        EXPECT_TRUE(contains(run->standardError, "ermission denied")) << run->standardError;
        EXPECT_EQ(readFile(existing), std::string("earlier workbook \0\x01 bytes", 26));
        EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
    }
}
