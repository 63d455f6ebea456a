#pragma once
// The one page setup the workbook engine paginates with and writes into every file, so that what a
// reader prints starts its pages exactly where the engine's breaks say.
namespace zelnor::workbook::page_setup {

enum class Orientation : int { Portrait = 1, Landscape = 2 };

// The two formats a worksheet is saved in. Readers lay the same cells out differently in each (see
// font_metrics), so the row heights depend on it.
enum class FileFormat { Excel97, OfficeOpenXml };

// A4, in points (1/72 inch).
inline constexpr double kPaperWidthPoints = 595.2755905511812;  // 210 mm
inline constexpr double kPaperHeightPoints = 841.8897637795276; // 297 mm

// Margins in inches.
inline constexpr double kLeftMarginInches = 0.7;
inline constexpr double kRightMarginInches = 0.7;
inline constexpr double kTopMarginInches = 0.75;
inline constexpr double kBottomMarginInches = 0.75;
// The header and footer (both empty) stand at the top and bottom margins: gnumeric gives the page
// body only the height below the header margin and the header's own band, so header and footer
// margins inside the page margins would cost it rows the other readers print.
inline constexpr double kHeaderMarginInches = kTopMarginInches;
inline constexpr double kFooterMarginInches = kBottomMarginInches;

inline constexpr int kScalePercent = 100;

// The part of the printable height, in points of the printed page, that the engine leaves unused so
// that every reader's page body holds its pages. With the header and footer at the page margins,
// LibreOffice and gnumeric both give the body the whole height between the margins, give or take
// their rounding of it (LibreOffice keeps 487.25 pt of rows on a landscape page, none more, so
// 36 one-line .xlsx rows of 13.5 pt, 486 pt, fit there and must fit here); a portrait page prints
// at a scale each reader works out from its own idea of the column widths, which for gnumeric may
// hold a few points of rows less than the engine's scale.
inline constexpr double kPortraitBodyAllowancePoints = 3.0;
inline constexpr double kLandscapeBodyAllowancePoints = 0.75;
constexpr double bodyAllowancePoints(Orientation orientation) {
    return orientation == Orientation::Landscape ? kLandscapeBodyAllowancePoints
                                                 : kPortraitBodyAllowancePoints;
}

// The workbook's default font: Calibri 11 pt.
inline constexpr const char* kDefaultFontName = "Calibri";
inline constexpr double kDefaultFontPoints = 11.0;

// One line of Calibri 11 pt text: the height of a row of one line, and of each line when no pinned
// font measures the text. Measured by the fonts, each further line adds the line spacing of the
// font its text is drawn in, and the height is rounded up to a quarter point.
inline constexpr double kLinePoints = 15.0;
// A row of one line whose every text is drawn in the default font: what LibreOffice's optimal height
// gives it (0.487 cm), so that its pages hold as many such rows as LibreOffice's own layout. Rows
// holding Arabic, Chinese or other text of the fallback fonts keep kLinePoints, which LibreOffice
// needs for their taller glyphs. A multiple of the twip both file formats store heights in.
inline constexpr double kDefaultFontLinePoints = 13.8;
// LibreOffice reads an .xlsx's row heights in whole pixels of 0.75 pt, rounded down: a row of
// 13.8 pt prints there at 13.5, while gnumeric prints it at 13.8. Written as 13.5, the row prints at
// one height in both, and the pages are filled with the rows LibreOffice prints on them.
inline constexpr double kDefaultFontLinePixelPoints = 13.5;
constexpr double defaultFontLinePoints(FileFormat format) {
    return format == FileFormat::OfficeOpenXml ? kDefaultFontLinePixelPoints : kDefaultFontLinePoints;
}
// The first line of a wrapped text in the default font, to which each further line adds its line
// spacing. LibreOffice's optimal height of a wrapped .xlsx cell is 23.84 pt for two lines, 35.04
// for three and 46.26 for four, and it reads the height in whole pixels rounded down: from a first
// line of 12.75 pt the rows are 24, 35.25 and 46.5 pt, the whole pixels just above those heights.
// gnumeric sets such lines 11.2 pt apart from the row's bottom up, and still prints the first one
// inside the row. An .xls keeps kLinePoints, as LibreOffice gives its cells 25.34 pt for two.
inline constexpr double kDefaultFontWrappedFirstLinePixelPoints = 12.75;
constexpr double firstWrappedLinePoints(FileFormat format) {
    return format == FileFormat::OfficeOpenXml ? kDefaultFontWrappedFirstLinePixelPoints : kLinePoints;
}

// A column's width when none was set, in characters of the default font.
inline constexpr double kDefaultColumnWidth = 8.43;

} // namespace zelnor::workbook::page_setup
