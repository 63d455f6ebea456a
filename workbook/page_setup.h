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

// The workbook's default font: Calibri 11 pt.
inline constexpr const char* kDefaultFontName = "Calibri";
inline constexpr double kDefaultFontPoints = 11.0;

// One line of Calibri 11 pt text; row heights are whole multiples of it.
inline constexpr double kLinePoints = 15.0;

// A column's width when none was set, in characters of the default font.
inline constexpr double kDefaultColumnWidth = 8.43;

} // namespace zelnor::workbook::page_setup
