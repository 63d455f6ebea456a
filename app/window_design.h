#pragma once
// The window's design: every control with its kind, container, caption, place, focus order and
// starting state. Positions and sizes are kept as the form designer wrote
// them, in twips (1/1440 inch), relative to the control's container: the window's client area or
// the frame that holds it. They become device-independent pixels only when the window is built.
#include <array>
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
    bool enabled = true;
};

inline constexpr int kClientWidthTwips = 5580;
inline constexpr int kClientHeightTwips = 4605;

// In the order in which the window's design lists them. The two file dialogs are not controls of
// the window's area and are not in it.
inline constexpr std::array<ControlDesign, 35> kWindowDesign{{
    {"Option4", ControlKind::OptionButton, "", "Excell", {4140, 270, 825, 240}, 2, false, true},
    {"Option3",
     ControlKind::OptionButton,
     "",
     "Text File Format (All .frm files in selected folder)",
     {135, 270, 3615, 240},
     0,
     true,
     true},
    {"Frame3", ControlKind::Frame, "", "General Options", {30, 2925, 2985, 1065}, 31, false, false},
    {"Check3", ControlKind::TickBox, "Frame3", "Wrap Text", {180, 750, 1185, 195}, 16, true, false},
    {"Check2",
     ControlKind::TickBox,
     "Frame3",
     "Heading On Each Page",
     {180, 510, 2205, 195},
     15,
     true,
     false},
    {"Check1", ControlKind::TickBox, "Frame3", "Heading Bold", {180, 270, 1665, 195}, 14, true, false},
    {"Frame2", ControlKind::Frame, "", "Page Setup", {3030, 2925, 2505, 675}, 30, false, false},
    {"Option2", ControlKind::OptionButton, "Frame2", "Portrait", {1470, 330, 945, 195}, 19, false, false},
    {"Option1", ControlKind::OptionButton, "Frame2", "Landscape", {120, 330, 1185, 195}, 17, true, false},
    {"Frame1", ControlKind::Frame, "", "Column Settings", {45, 1800, 5505, 1035}, 23, false, false},
    {"Command5", ControlKind::PushButton, "Frame1", "&Reset", {4635, 630, 735, 300}, 13, false, false},
    {"Text9", ControlKind::TextBox, "Frame1", "", {3840, 645, 645, 285}, 12, false, false},
    {"Text8", ControlKind::TextBox, "Frame1", "", {3840, 315, 645, 285}, 11, false, false},
    {"Text7", ControlKind::TextBox, "Frame1", "", {2370, 645, 645, 285}, 10, false, false},
    {"Text6", ControlKind::TextBox, "Frame1", "", {2370, 315, 645, 285}, 9, false, false},
    {"Text5", ControlKind::TextBox, "Frame1", "", {900, 645, 645, 285}, 8, false, false},
    {"Text4", ControlKind::TextBox, "Frame1", "", {900, 315, 645, 285}, 7, false, false},
    {"Label8", ControlKind::Label, "Frame1", "Column 6:", {3090, 675, 735, 285}, 29, false, false},
    {"Label7", ControlKind::Label, "Frame1", "Column 5:", {3090, 345, 735, 285}, 28, false, false},
    {"Label6", ControlKind::Label, "Frame1", "Column 4:", {1620, 675, 735, 285}, 27, false, false},
    {"Label5", ControlKind::Label, "Frame1", "Column 3:", {1620, 345, 735, 285}, 26, false, false},
    {"Label4", ControlKind::Label, "Frame1", "Column 2:", {150, 675, 735, 285}, 25, false, false},
    {"Label3", ControlKind::Label, "Frame1", "Column 1:", {150, 345, 735, 285}, 24, false, false},
    {"Command4", ControlKind::PushButton, "", "..", {5130, 1350, 390, 315}, 6, false, true},
    {"Command3", ControlKind::PushButton, "", "E&xit", {4860, 3645, 675, 345}, 21, false, true},
    {"Text3", ControlKind::TextBox, "", "", {1305, 1350, 3765, 315}, 5, false, true},
    {"Command2", ControlKind::PushButton, "", "&Start", {3060, 3645, 1785, 345}, 20, false, true},
    {"Command1", ControlKind::PushButton, "", "..", {5130, 990, 390, 315}, 4, false, false},
    {"Text1", ControlKind::TextBox, "", "", {1305, 990, 3765, 315}, 3, false, true},
    {"Frame4", ControlKind::Frame, "", "Status", {30, 4065, 5505, 495}, 32, false, true},
    {"Label1", ControlKind::Label, "Frame4", "...Idle", {90, 225, 5295, 150}, 34, false, true},
    {"Frame5", ControlKind::Frame, "", "File Format", {45, 45, 5460, 825}, 33, false, true},
    {"Check4", ControlKind::TickBox, "Frame5", "Recursive", {90, 540, 1635, 195}, 1, true, true},
    {"lblExcellText", ControlKind::Label, "", "Text Filename:", {60, 1440, 1215, 195}, 22, false, true},
    {"lblFolder", ControlKind::Label, "", "Forms Folder:", {60, 1035, 1260, 225}, 18, false, true},
}};

// The design of the control `name`; throws std::out_of_range for a name not in the table.
const ControlDesign& designOf(std::string_view name);

// Twips to device-independent pixels at `logicalDpi` dots per inch (96 gives 15 twips a pixel),
// rounded to the nearest pixel.
int twipsToPixels(int twips, double logicalDpi);

// The rectangle's edges are converted, not its size, so that controls which touch in twips still
// touch in pixels.
PixelRect toPixels(const TwipRect& rect, double logicalDpi);

} // namespace zelnor::app
