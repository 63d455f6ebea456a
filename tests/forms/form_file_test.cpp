/*
 * Checks which file names count as forms: a table pairs names with the expected answer, and one
 * loop puts each to isFormFileName.
 */
#include "forms/form_file.h"

#include <gtest/gtest.h>
#include <string_view>

using zelnor::forms::isFormFileName;

TEST(FormFileName, ANameCountsWhenItsLastFourCharactersAreFrmInAnyCase) {
    struct Case {
        std::string_view name;
        bool formFile;
    };
    const Case cases[] = {
        {"Main.frm", true},
        {"MAIN.FRM", true},
        {"mixed.FrM", true},
        {".frm", true},
        {"a.b.frm", true},
        {"Main.frm.bak", false},
        {"Main.frmx", false},
        {"frm", false},
        {"", false},
        {"Main.frx", false},
        {"Mainfrm", false},
        {"Main.fr", false},
        // Only ASCII letters have a case: a byte of a multi-byte character is no letter.
        {"Main.\xC6rm", false},
    };
    // The name is printed in quotes so that a failure on the empty name can still be recognised.
    for (const auto& c : cases)
        EXPECT_EQ(isFormFileName(c.name), c.formFile) << '"' << c.name << '"';
}
