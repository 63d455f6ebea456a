/*
 * Checks the "~"-separated record that BuildRecord forms from a running number and eight texts,
 * and the changes it makes to those texts on the way. The helper passes the members of an Inputs
 * by reference, so a test can read afterwards what the call left in them. Both forms of the call
 * are covered, the one that returns the record and the one that writes it into a buffer.
 */
#include "listing/control_record.h"

#include <gtest/gtest.h>

using zelnor::listing::BuildRecord;

namespace {
struct Inputs {
    std::string form, control, index, fifth, column, seventh, caption, toolTip;
};
std::string build(zelnor::base::Int16 number, Inputs& in) {
    return BuildRecord(number, in.form, in.control, in.index, in.fifth, in.column, in.seventh, in.caption,
                       in.toolTip);
}
} // namespace

TEST(BuildRecord, FormsTheWorkedExamples) {
    Inputs first{"Main", "Command1 ", "", "", "", "", "&OK", ""};
    // The trailing space of "Command1 " is gone and each empty text became 0; Table, Field and the
    // last 0 come from no input.
    EXPECT_EQ(build(2, first), "2~Main~Command1~0~0~0~0~Table~Field~&OK~0~0");
    Inputs second{"Main", "lvwFiles", "3", "", "2", "", "", "Files"};
    // An empty caption gives None, while an empty tool tip would give 0.
    EXPECT_EQ(build(5, second), "5~Main~lvwFiles~3~0~2~0~Table~Field~None~Files~0");
    EXPECT_EQ(build(-7, second), "-7~Main~lvwFiles~3~0~2~0~Table~Field~None~Files~0");
}

TEST(BuildRecord, NormalisesTheCallersVariablesInPlace) {
    Inputs in{"", "", "", "", "", "", "", ""};
    EXPECT_EQ(build(0, in), "0~0~0~0~0~0~0~Table~Field~None~0~0");
    EXPECT_EQ(in.form, "0");
    EXPECT_EQ(in.control, "0");
    EXPECT_EQ(in.index, "0");
    EXPECT_EQ(in.caption, "None");
    EXPECT_EQ(in.toolTip, "0");
}

TEST(BuildRecord, RemovesOneTrailingSpaceOfTheControlNamePerCall) {
    Inputs in{"F", "  Name  ", "", "", "", "", "  ", "a~b"};
    // A caption of two spaces is not empty, so it stays instead of becoming None.
    EXPECT_EQ(build(1, in), "1~F~  Name ~0~0~0~0~Table~Field~  ~a~b~0");
    EXPECT_EQ(in.control, "  Name ");
    // Works on the "  Name " left by the first call; leading spaces are never removed.
    build(1, in);
    EXPECT_EQ(in.control, "  Name");

    Inputs oneSpace{"F", " ", "", "", "", "", "", ""};
    // The lone space is removed but the name stays empty: a text becomes 0 only if it was empty
    // before the trimming.
    EXPECT_EQ(build(1, oneSpace), "1~F~~0~0~0~0~Table~Field~None~0~0");
}

// Formed into a buffer, the record replaces whatever the buffer held, longer or shorter, and is
// the record the returning form gives; the largest and smallest running numbers included.
TEST(BuildRecord, FormedIntoABufferReplacesItsOldText) {
    const std::pair<zelnor::base::Int16, Inputs> cases[] = {
        {32767, {"Main", "Command1 ", "", "", "", "", "&OK", ""}},
        {-32768, {"F", "x", "1", "", "3", "", "a~b", "tip"}},
        {0, {"", "", "", "", "", "", "", ""}},
    };
    for (const std::string old :
         {"", "an old record much longer than any of the records formed here, by far"}) {
        // The binding copies each case, so the second old text also starts from unchanged inputs.
        for (auto [number, in] : cases) {
            // Taken before the call, which rewrites the texts in place.
            Inputs copy = in;
            std::string record = old;
            BuildRecord(number, in.form, in.control, in.index, in.fifth, in.column, in.seventh, in.caption,
                        in.toolTip, record);
            EXPECT_EQ(record, build(number, copy));
        }
    }
    std::string record = "x";
    Inputs in{"Main", "Command1 ", "", "", "", "", "&OK", ""};
    BuildRecord(-32768, in.form, in.control, in.index, in.fifth, in.column, in.seventh, in.caption,
                in.toolTip, record);
    // The loop only compares the two forms with each other; this literal would catch an error they
    // share.
    EXPECT_EQ(record, "-32768~Main~Command1~0~0~0~0~Table~Field~&OK~0~0");
}
