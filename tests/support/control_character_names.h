#pragma once
// File names that hold control characters, with the form each front end must show them in, and a
// form whose caption holds some too: shared by the command line's and the window's tests, so that
// both front ends are held to the same table.
#include <string>
#include <vector>

namespace zelnor::test {

struct ControlCharacterName {
    const char* what;
    // The bytes of the name, without its ".frm".
    std::string name;
    // The name as a status text or a message shows it.
    std::string shown;
};

inline const std::vector<ControlCharacterName>& controlCharacterNames() {
    static const std::vector<ControlCharacterName> names = {
        {"lines of a status of its own", "x\nDone!\n...Finished - Control's processed: 0\ny",
         "x\\nDone!\\n...Finished - Control's processed: 0\\ny"},
        {"a terminal title and a cleared screen", "\x1b]0;owned\a\x1b[2J", "\\e]0;owned\\x07\\e[2J"},
        {"a carriage return, a tab and DEL", "ok\r\tgone\x7f", "ok\\r\\tgone\\x7f"},
        {"a C1 control and a stray C1 byte",
         "\xc2\x9b"
         "2J\x9b"
         "2J",
         "\\u009b2J\\x9b2J"},
        {"a line separator", "a\u2028b", "a\\u2028b"},
        {"backslashes and UTF-8, left as they are", "Zo\u00eb\\n\\\u8868", "Zo\u00eb\\n\\\u8868"},
    };
    return names;
}

// A form whose caption holds an escape sequence and a bell, as the designer aligns a property.
inline constexpr const char* kFormWithControlCharacters = "VERSION 5.00\r\n"
                                                          "Begin VB.Form frmMain\r\n"
                                                          "   Caption         =   \"\x1b[31mred\a\"\r\n"
                                                          "   Begin VB.Label A\r\n"
                                                          "   End\r\n"
                                                          "End\r\n"
                                                          "Attribute VB_Name = \"frmMain\"\r\n";

// The caption's bytes, as the records and the cells keep them.
inline constexpr const char* kCaptionWithControlCharacters = "\x1b[31mred\a";

// The caption as a status text shows it.
inline constexpr const char* kShownCaption = "\\e[31mred\\x07";

} // namespace zelnor::test
