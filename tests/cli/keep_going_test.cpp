// Runs that go past a broken form: the form is reported and left out, and the others are listed as
// though it had not been there, whatever the number of threads.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {

std::string goodForm(int number) {
    const std::string name = "frmGood" + std::to_string(number);
    return "VERSION 5.00\r\nBegin VB.Form " + name +
           "\r\n   Caption         =   \"x\"\r\n   Begin VB.Label lbl" + std::to_string(number) +
           "\r\n   End\r\nEnd\r\n";
}

// A form cut short: reading goes past its last line.
const std::string kCutShort = "VERSION 5.00\r\nBegin VB.Form frmCut\r\n   Begin VB.Label lblCut\r\n";
// A data-load control file given a form's name.
const std::string kDataLoad = "LOAD DATA\r\nINFILE 'orders.dat'\r\nINTO TABLE orders\r\n";

// The form files in the order the walk lists them, from the run's "...Busy: " lines.
std::vector<std::string> listingOrder(const std::string& standardError) {
    std::vector<std::string> paths;
    std::istringstream lines(standardError);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("...Busy: "))
            paths.push_back(line.substr(9));
    return paths;
}

struct BrokenCase {
    const char* name;
    std::vector<std::size_t> brokenAt; // places in the listing order
    std::string broken;
    std::string format;
    std::string expectedError; // of the first broken form, after "FILE:"
};

} // namespace

TEST(KeepGoing, ABrokenFormIsLeftOutAndTheOthersAreListedAsWithoutIt) {
    const std::vector<BrokenCase> cases{
        {"first", {0}, kCutShort, "tilde", "4: Error 62: Input past end of file"},
        {"middle", {2}, kCutShort, "csv", "4: Error 62: Input past end of file"},
        {"last", {4}, kDataLoad, "jsonl", "4: Error 62: Input past end of file"},
        {"two", {1, 3}, kDataLoad, "tilde", "4: Error 62: Input past end of file"},
        {"all", {0, 1, 2, 3, 4}, kCutShort, "csv", "4: Error 62: Input past end of file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        for (int number = 0; number < 5; ++number)
            folder.write("forms/Form" + std::to_string(number) + ".frm", goodForm(number));
        const auto first = runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "-", "-j", "1"});
        ASSERT_EQ(first.exitStatus, 0) << first.standardError;
        const auto order = listingOrder(first.standardError);
        ASSERT_EQ(order.size(), 5u);
        // A broken form takes a good one's name, and so its place in the folder's own order.
        std::vector<std::string> broken;
        for (const std::size_t at : row.brokenAt) {
            folder.write(order[at].substr(folder.path().string().size() + 1), row.broken);
            broken.push_back(order[at]);
        }

        std::vector<zelnor::test::ProgramResult> runs;
        for (const std::string jobs : {"1", "4"})
            runs.push_back(runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "-", "--format",
                                                        row.format, "--keep-going", "-j", jobs}));
        const auto& run = runs.front();
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_EQ(runs.back().exitStatus, 1);
        EXPECT_EQ(runs.back().standardOutput, run.standardOutput);
        EXPECT_EQ(runs.back().standardError, run.standardError);
        EXPECT_NE(run.standardError.find(broken.front() + ":" + row.expectedError + "\n"), std::string::npos)
            << run.standardError;
        const std::size_t listed = 5 - broken.size();
        const std::string summary = std::to_string(listed) + " of 5 form files listed, " +
                                    std::to_string(broken.size()) + " failed, " + std::to_string(listed * 2) +
                                    " controls\n";
        EXPECT_TRUE(run.standardError.ends_with(summary)) << run.standardError;

        // Without the broken forms the listing is the same, byte for byte.
        for (const auto& path : broken)
            std::filesystem::remove(path);
        const auto without =
            runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "-", "--format", row.format});
        ASSERT_EQ(without.exitStatus, 0) << without.standardError;
        EXPECT_EQ(run.standardOutput, without.standardOutput);
    }
}

TEST(KeepGoing, WithoutItTheFirstBrokenFormEndsTheRun) {
    TemporaryFolder folder;
    folder.write("forms/Cut.frm", kCutShort);
    const auto run = runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "-"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(
        run.standardError.find("Error 62: Input past end of file (" + folder / "forms/Cut.frm" + ", line 4)"),
        std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.standardError.find("form files listed"), std::string::npos);
}
