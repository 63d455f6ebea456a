// The Excel 97-2003 writer and its compound file report a write that fails as error 1004 naming the
// reason; no reader is needed to see that.
#include "base/run_error.h"
#include "tests/support/temporary_folder.h"
#include "workbook/worksheet.h"
#include "workbook/xls/compound_file.h"
#include "workbook/xls/xls_writer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace zelnor::workbook {
namespace {

// The subfolder "missing" is not created under the temporary folder, so the path cannot be opened
// for writing. FAIL returns from the test if nothing is thrown, and an exception of another type
// slips past this handler and is reported by gtest as a failure.
TEST(XlsWriter, AFailedWriteIsError1004) {
    test::TemporaryFolder folder;
    Worksheet small;
    small.setCellText(1, 1, u"x");
    try {
        writeXls(small, folder / "missing/book.xls");
        FAIL() << "no error";
    } catch (const base::RunError& error) {
        EXPECT_EQ(error.number(), 1004);
    }
}

TEST(CompoundFile, FailedWritesAreError1004NamingTheReason) {
    test::TemporaryFolder folder;
    const std::string missingFolder = folder / "missing/book.xls";
    try {
        writeCompoundFile(missingFolder, u"Workbook", "x");
        FAIL() << "no error";
    } catch (const base::RunError& error) {
        EXPECT_EQ(error.number(), 1004);
        EXPECT_NE(error.description().find("Path not found"), std::string::npos) << error.description();
        EXPECT_EQ(error.file(), missingFolder);
    }
    // /dev/full opens normally and refuses the data with a no-space error, so this covers a
    // failure after a successful open. Where the device does not exist the block is skipped and
    // only the missing folder is tested.
    if (std::filesystem::exists("/dev/full")) {
        try {
            writeCompoundFile("/dev/full", u"Workbook", std::string(1 << 20, 'x'));
            FAIL() << "no error";
        } catch (const base::RunError& error) {
            EXPECT_EQ(error.number(), 1004);
            EXPECT_NE(error.description().find("Disk full"), std::string::npos) << error.description();
        }
    }
}

} // namespace
} // namespace zelnor::workbook
