// The workbooks of one fixed form, compared by their SHA-256 with the bytes they had when the hashes
// below were taken: a change that claims to write the same bytes is held to it. The form has a
// wrapped text (a row height from the pinned fonts), a list, a nested control, an empty caption and
// a Windows-1252 text, each taking its own path through the writers.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using zelnor::test::outputOf;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {

struct GoldenWorkbook {
    const char* output;
    // The arguments that env(1) takes before the program: the .xls holds no time and must not depend
    // on SOURCE_DATE_EPOCH, the .xlsx holds its creation time and is compared at a fixed one.
    std::vector<std::string> environment;
    const char* sha256;
};

const GoldenWorkbook kGoldenWorkbooks[] = {
    {"golden.xls",
     {"-u", "SOURCE_DATE_EPOCH"},
     "e40c0c96d68d914cae0e31c68e50611fdb16e3a1628b3229f8372d3a51304336"},
    {"golden.xlsx",
     {"SOURCE_DATE_EPOCH=1700000000"},
     "1ae819ed709c63ba4ce824fe434547c6c306fbbb7ff64ed4c69328cb288a5277"},
};

} // namespace

TEST(GoldenWorkbook, TheFixedFormGivesTheSameBytesAsWhenItsHashWasTaken) {
    const std::string form = std::string(ZELNOR_TEST_DATA_DIR) + "/golden.frm";
    for (const auto& golden : kGoldenWorkbooks) {
        SCOPED_TRACE(golden.output);
        TemporaryFolder folder;
        const std::string output = folder / golden.output;
        std::vector<std::string> arguments = golden.environment;
        arguments.insert(arguments.end(), {ZELNOR_CLI_PATH, "sheet", form, "-o", output, "--quiet"});
        const auto run = runProgram("env", arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const std::string sha256 = outputOf("sha256sum", {output}).substr(0, 64);
        EXPECT_EQ(sha256, golden.sha256)
            << golden.output << " of tests/cli/data/golden.frm is no longer the bytes it was. When the "
            << "file format changed on purpose (and the reader tests still pass), put the new hash into "
            << "kGoldenWorkbooks in tests/cli/golden_workbook_test.cpp and say in the commit why the bytes "
            << "changed. The hash also follows the pinned fonts (a new Carlito can move a row height).";
    }
}
