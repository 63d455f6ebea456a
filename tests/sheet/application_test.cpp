/*
 * Tests that asking for the active workbook throws while none is open, that a newly added workbook
 * becomes active with its own cells, and that quitting brings back the throwing state.
 */
#include "base/run_error.h"
#include "sheet/application.h"

#include <gtest/gtest.h>

namespace zelnor::sheet {
namespace {

using base::RunError;

TEST(Application, AddGivesTheNewActiveWorkbookAndQuitDiscardsThem) {
    Application application;
    EXPECT_THROW(application.activeWorkbook(), RunError);
    Workbook& first = application.addWorkbook();
    EXPECT_EQ(&application.activeWorkbook(), &first);
    first.activeSheet().setCellText(1, 1, u"first");
    Workbook& second = application.addWorkbook();
    EXPECT_EQ(&application.activeWorkbook(), &second);
    EXPECT_EQ(second.activeSheet().cellText(1, 1), u"");
    application.quit();
    // EXPECT_THROW would check only the type; catching the error by hand lets its number be
    // compared too.
    try {
        application.activeWorkbook();
        // Without this line, a call that returned normally would let the test pass.
        ADD_FAILURE() << "a workbook outlived quit";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 1004);
    }
}

} // namespace
} // namespace zelnor::sheet
