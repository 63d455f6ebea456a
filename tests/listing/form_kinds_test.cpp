/*
 * Checks the three ways a form kind is recognised: by the head of a file's text, by a
 * comma-separated list and by a file name's ending. Kinds are bits joined in one FormKinds set, so
 * repeats and order in a list carry no meaning.
 */
#include "listing/form_kinds.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zelnor::listing;

TEST(FormKinds, AFormDescriptionIsAVersionLineThenAFormBlock) {
    // "-- VERSION" fails because the version line must open the text, and "VB.FormX" because the
    // class name must match whole.
    const std::vector<std::pair<std::string, bool>> cases{
        {"VERSION 5.00\r\nBegin VB.UserControl Gauge\r\nEnd\r\n", true},
        {"VERSION 5.00\r\nBegin VB.PropertyPage General\r\n", true},
        {"VERSION 5.00\r\nBegin VB.UserDocument Doc\r\n", true},
        {"VERSION 5.00\r\nBegin VB.Form frmMain\r\n", true},
        {"VERSION 5.00\r\nBegin VB.MDIForm mdiMain\r\n", true},
        // The components a form uses come first; case and line ends as version control left them.
        {"VERSION 5.00\nObject = \"{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0\"; \"MSCOMCTL.OCX\"\n"
         "begin vb.usercontrol Gauge \n",
         true},
        // A data-load control file.
        {"LOAD DATA\r\nINFILE 'orders.dat'\r\nINTO TABLE orders\r\n", false},
        {"-- VERSION 5.00\r\nBegin VB.UserControl Gauge\r\n", false},
        {"VERSION 5.00\r\nBegin VB.Label lblName\r\n", false},
        {"VERSION 5.00\r\nBegin VB.FormX Odd\r\n", false},
        {"VERSION 5.00\r\n", false},
        {"Begin VB.UserControl Gauge\r\n", false},
        {"", false},
    };
    for (const auto& [head, holds] : cases)
        EXPECT_EQ(holdsFormDescription(head), holds) << head;
}

TEST(FormKinds, ListsAndNamesAreReadAsTheCommandLineGivesThem) {
    EXPECT_EQ(formKindsNamed("frm"), FormKinds{kFormKind});
    // The second ctl sets a bit that is already set.
    EXPECT_EQ(formKindsNamed("dob,ctl,ctl"), (FormKinds{kUserControlKind | kUserDocumentKind}));
    // One wrong or empty item refuses the whole list, and capitals are not accepted here.
    for (const char* wrong : {"", "frm,", ",frm", "FRM", "frx", "frm ctl"})
        EXPECT_EQ(formKindsNamed(wrong), std::nullopt) << wrong;
    // The list is written in a fixed order, whatever order was read.
    EXPECT_EQ(formKindsList(*formKindsNamed("pag,frm,dob,ctl")), "frm,ctl,pag,dob");

    // Unlike the list, a file name may have its ending in capitals.
    EXPECT_EQ(formKindOfName("Gauge.CTL"), kUserControlKind);
    EXPECT_EQ(formKindOfName("a.b.pag"), kPropertyPageKind);
    EXPECT_EQ(formKindOfName("Doc.dob"), kUserDocumentKind);
    EXPECT_EQ(formKindOfName("Main.frm"), kFormKind);
    EXPECT_EQ(formKindOfName("Gauge.ctx"), std::nullopt);
    // Without a dot there is no ending, so the bare word has no kind.
    EXPECT_EQ(formKindOfName("ctl"), std::nullopt);
}
