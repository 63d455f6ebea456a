#pragma once
// The window's design: every control with its kind, container, caption, place, focus order and
// starting state. Positions and sizes are kept as the form designer wrote
// them, in twips (1/1440 inch), relative to the control's container: the window's client area or
// the frame that holds it. They become device-independent pixels only when the window is built.
#include <array>
#include <cstddef>
#include <string_view>

namespace zelnor::app {

struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind { OptionButton, TickBox, Frame, PushButton, TextBox, Label };

// The mode in which a control can be used; the window disables it in the other one.
enum class UsedIn { BothModes, TextMode, SpreadsheetMode };

// One control as the design sets it before the load handler runs. Text boxes start empty.
struct ControlDesign {
    std::string_view name;
    ControlKind kind = ControlKind::Label;
    // Empty for a control placed on the window itself.
    std::string_view container;
    // "&" marks the access key.
    std::string_view caption;
    TwipRect rect;
    // The place in the keyboard focus order; frames and labels have one but take no focus.
    int tabIndex = 0;
    // Ticked, or selected within its option group.
    bool on = false;
    // The window opens in text mode: a control for spreadsheet mode only starts disabled.
    UsedIn usedIn = UsedIn::BothModes;
    // For a label: the text box it stands in front of, and so names.
    std::string_view labels;
};

inline constexpr int kClientWidthTwips = 5580;
inline constexpr int kClientHeightTwips = 4605;

// In the order in which the window's design lists them, one a row: name, kind, container, caption,
// place, tab index, on, the mode it is used in, and for a label the box it names. The two file
// dialogs are not controls of the window's area and are not in it.
// clang-format off
inline constexpr std::array<ControlDesign, 35> kWindowDesign{{
    {"Option4", ControlKind::OptionButton, "", "Excell", {4140, 270, 825, 240}, 2, false, UsedIn::BothModes, ""},
    {"Option3", ControlKind::OptionButton, "", "Text File Format (All .frm files in selected folder)", {135, 270, 3615, 240}, 0, true, UsedIn::BothModes, ""},
    {"Frame3", ControlKind::Frame, "", "General Options", {30, 2925, 2985, 1065}, 31, false, UsedIn::SpreadsheetMode, ""},
    {"Check3", ControlKind::TickBox, "Frame3", "Wrap Text", {180, 750, 1185, 195}, 16, true, UsedIn::SpreadsheetMode, ""},
    {"Check2", ControlKind::TickBox, "Frame3", "Heading On Each Page", {180, 510, 2205, 195}, 15, true, UsedIn::SpreadsheetMode, ""},
    {"Check1", ControlKind::TickBox, "Frame3", "Heading Bold", {180, 270, 1665, 195}, 14, true, UsedIn::SpreadsheetMode, ""},
    {"Frame2", ControlKind::Frame, "", "Page Setup", {3030, 2925, 2505, 675}, 30, false, UsedIn::SpreadsheetMode, ""},
    {"Option2", ControlKind::OptionButton, "Frame2", "Portrait", {1470, 330, 945, 195}, 19, false, UsedIn::SpreadsheetMode, ""},
    {"Option1", ControlKind::OptionButton, "Frame2", "Landscape", {120, 330, 1185, 195}, 17, true, UsedIn::SpreadsheetMode, ""},
    {"Frame1", ControlKind::Frame, "", "Column Settings", {45, 1800, 5505, 1035}, 23, false, UsedIn::SpreadsheetMode, ""},
    {"Command5", ControlKind::PushButton, "Frame1", "&Reset", {4635, 630, 735, 300}, 13, false, UsedIn::SpreadsheetMode, ""},
    {"Text9", ControlKind::TextBox, "Frame1", "", {3840, 645, 645, 285}, 12, false, UsedIn::SpreadsheetMode, ""},
    {"Text8", ControlKind::TextBox, "Frame1", "", {3840, 315, 645, 285}, 11, false, UsedIn::SpreadsheetMode, ""},
    {"Text7", ControlKind::TextBox, "Frame1", "", {2370, 645, 645, 285}, 10, false, UsedIn::SpreadsheetMode, ""},
    {"Text6", ControlKind::TextBox, "Frame1", "", {2370, 315, 645, 285}, 9, false, UsedIn::SpreadsheetMode, ""},
    {"Text5", ControlKind::TextBox, "Frame1", "", {900, 645, 645, 285}, 8, false, UsedIn::SpreadsheetMode, ""},
    {"Text4", ControlKind::TextBox, "Frame1", "", {900, 315, 645, 285}, 7, false, UsedIn::SpreadsheetMode, ""},
    {"Label8", ControlKind::Label, "Frame1", "Column 6:", {3090, 675, 735, 285}, 29, false, UsedIn::SpreadsheetMode, "Text9"},
    {"Label7", ControlKind::Label, "Frame1", "Column 5:", {3090, 345, 735, 285}, 28, false, UsedIn::SpreadsheetMode, "Text8"},
    {"Label6", ControlKind::Label, "Frame1", "Column 4:", {1620, 675, 735, 285}, 27, false, UsedIn::SpreadsheetMode, "Text7"},
    {"Label5", ControlKind::Label, "Frame1", "Column 3:", {1620, 345, 735, 285}, 26, false, UsedIn::SpreadsheetMode, "Text6"},
    {"Label4", ControlKind::Label, "Frame1", "Column 2:", {150, 675, 735, 285}, 25, false, UsedIn::SpreadsheetMode, "Text5"},
    {"Label3", ControlKind::Label, "Frame1", "Column 1:", {150, 345, 735, 285}, 24, false, UsedIn::SpreadsheetMode, "Text4"},
    {"Command4", ControlKind::PushButton, "", "..", {5130, 1350, 390, 315}, 6, false, UsedIn::BothModes, ""},
    {"Command3", ControlKind::PushButton, "", "E&xit", {4860, 3645, 675, 345}, 21, false, UsedIn::BothModes, ""},
    {"Text3", ControlKind::TextBox, "", "", {1305, 1350, 3765, 315}, 5, false, UsedIn::BothModes, ""},
    {"Command2", ControlKind::PushButton, "", "&Start", {3060, 3645, 1785, 345}, 20, false, UsedIn::BothModes, ""},
    {"Command1", ControlKind::PushButton, "", "..", {5130, 990, 390, 315}, 4, false, UsedIn::SpreadsheetMode, ""},
    {"Text1", ControlKind::TextBox, "", "", {1305, 990, 3765, 315}, 3, false, UsedIn::BothModes, ""},
    {"Frame4", ControlKind::Frame, "", "Status", {30, 4065, 5505, 495}, 32, false, UsedIn::BothModes, ""},
    {"Label1", ControlKind::Label, "Frame4", "...Idle", {90, 225, 5295, 150}, 34, false, UsedIn::BothModes, ""},
    {"Frame5", ControlKind::Frame, "", "File Format", {45, 45, 5460, 825}, 33, false, UsedIn::BothModes, ""},
    {"Check4", ControlKind::TickBox, "Frame5", "Recursive", {90, 540, 1635, 195}, 1, true, UsedIn::TextMode, ""},
    {"lblExcellText", ControlKind::Label, "", "Text Filename:", {60, 1440, 1215, 195}, 22, false, UsedIn::BothModes, "Text3"},
    {"lblFolder", ControlKind::Label, "", "Forms Folder:", {60, 1035, 1260, 225}, 18, false, UsedIn::BothModes, "Text1"},
}};
// clang-format on

// The place of the control `name` in the design; a name the design lacks fails to compile.
consteval std::size_t designIndex(std::string_view name) {
    for (std::size_t index = 0; index < kWindowDesign.size(); ++index)
        if (kWindowDesign[index].name == name)
            return index;
    throw "the design has no control of this name";
}

// A control's name, checked against the design when the program is compiled.
struct ControlName {
    template <std::size_t Length>
    consteval ControlName(const char (&name)[Length])
        : index(designIndex(std::string_view(name, Length - 1))) {}
    std::size_t index;
};

// Twips to device-independent pixels at `logicalDpi` dots per inch (96 gives 15 twips a pixel),
// rounded to the nearest pixel.
int twipsToPixels(int twips, double logicalDpi);

// The rectangle's edges are converted, not its size, so that controls which touch in twips still
// touch in pixels.
PixelRect toPixels(const TwipRect& rect, double logicalDpi);

} // namespace zelnor::app
