#pragma once
// Forms of many controls, for the limits of 32,767 controls a form and 32,767 rows a worksheet.
#include <string>

namespace zelnor::test {

// The form "frmBig" holding the labels L1 to L`labels`: line 1 opens the form and label i begins
// on line 2i.
inline std::string formOfLabels(int labels) {
    std::string form = "Begin VB.Form frmBig\r\n";
    for (int i = 1; i <= labels; ++i)
        form += "   Begin VB.Label L" + std::to_string(i) + "\r\n   End\r\n";
    return form + "End\r\n";
}

// The same form as a whole form file, after its version line and before its name attribute.
inline std::string formFileOfLabels(int labels) {
    return "VERSION 5.00\r\n" + formOfLabels(labels) + "Attribute VB_Name = \"frmBig\"\r\n";
}

} // namespace zelnor::test
