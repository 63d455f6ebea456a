/*
 * Checks that a folder path gains a separator only when it lacks one, and that a name ends before
 * its first NUL.
 */
#include "listing/file_names.h"

#include <gtest/gtest.h>

using namespace zelnor::listing;

TEST(CheckBS, AppendsTheSeparatorOnlyWhenMissing) {
    const std::string sep(1, kFolderSeparator);
    EXPECT_EQ(CheckBS("forms"), "forms" + sep);
    EXPECT_EQ(CheckBS("forms" + sep), "forms" + sep);
    EXPECT_EQ(CheckBS(""), sep);
}

TEST(GetName, CutsTheNameBeforeTheFirstNul) {
    // The explicit length, 8 + 1 + 7, keeps the text after the NUL in the view.
    EXPECT_EQ(GetName(std::string_view("Main.frm\0ong.frm", 16)), "Main.frm");
    EXPECT_EQ(GetName("no nul"), "no nul");
    EXPECT_EQ(GetName(std::string_view("\0rest", 5)), "");
}
