#pragma once
// The one page setup the workbook engine paginates with and writes into every file, so that what a
// reader prints starts its pages exactly where the engine's breaks say.
namespace zelnor::workbook::page_setup {

enum class Orientation : int { Portrait = 1, Landscape = 2 };

// A4, in points (1/72 inch).
inline constexpr double kPaperWidthPoints = 595.2755905511812;  // 210 mm
inline constexpr double kPaperHeightPoints = 841.8897637795276; // 297 mm

// Margins in inches.
inline constexpr double kLeftMarginInches = 0.7;
inline constexpr double kRightMarginInches = 0.7;
inline constexpr double kTopMarginInches = 0.75;
inline constexpr double kBottomMarginInches = 0.75;
inline constexpr double kHeaderMarginInches = 0.3;
inline constexpr double kFooterMarginInches = 0.3;

inline constexpr int kScalePercent = 100;

// The part of the printable height, in points of the printed page, that the engine leaves unused so
// that every reader's page body holds its pages. LibreOffice gives the body the whole height
// between the margins, give or take its rounding. gnumeric keeps a band above and below it for
// header and footer even when both are empty: about 30 pt each on a landscape A4 page (its body
// holds 28 rows of 15 pt where LibreOffice's holds 32), and less than one line in portrait.
inline constexpr double kPortraitBodyAllowancePoints = 15.0;
inline constexpr double kLandscapeBodyAllowancePoints = 67.5;
constexpr double bodyAllowancePoints(Orientation orientation) {
    return orientation == Orientation::Landscape ? kLandscapeBodyAllowancePoints
                                                 : kPortraitBodyAllowancePoints;
}

// The workbook's default font: Calibri 11 pt.
inline constexpr const char* kDefaultFontName = "Calibri";
inline constexpr double kDefaultFontPoints = 11.0;

// One line of Calibri 11 pt text; row heights are whole multiples of it.
inline constexpr double kLinePoints = 15.0;

// A column's width when none was set, in characters of the default font.
inline constexpr double kDefaultColumnWidth = 8.43;

} // namespace zelnor::workbook::page_setup
