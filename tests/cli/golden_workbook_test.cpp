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
    // The arguments that env(1) takes before the program: both formats hold their creation time and
    // are compared at a fixed one.
    std::vector<std::string> environment;
    const char* sha256;
};

const GoldenWorkbook kGoldenWorkbooks[] = {
    {"golden.xls",
     {"SOURCE_DATE_EPOCH=1700000000"},
     "e69efaec6e29e1ee78479d100ccba0d3547963d6d7d80c63f7e37289827a15f9"},
    {"golden.xlsx",
     {"SOURCE_DATE_EPOCH=1700000000"},
     "2527bafdc5b2f40a983f5eae827ffe574065da0788fb0138b4ea9fb18f92343f"},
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
