#pragma once
// The text layout the row heights are estimated with: the workbook's default font, Calibri 11 pt,
// measured through Carlito (metric-compatible with it), and the fonts readers fall back on for the
// scripts Carlito lacks (DejaVu Sans for Arabic and the other right-to-left scripts, Droid Sans
// Fallback for Chinese, Japanese and Korean). The font files are the ones the build found through
// fontconfig and pinned, never the ones the user happens to have installed, so the estimate is the
// same on every machine. Texts are shaped with HarfBuzz, so that joined Arabic is measured as printed.
//
// The layout is LibreOffice's (7.4), as its optimal row heights and its screen wrap a cell: each
// glyph takes its advance rounded to whole pixels of a 15-pixel em (11 pt at 96 dpi, rounded to the
// pixel), without kerning, and a line holds as many of those pixels as its room in the column
// allows. That room depends on the file the cells came from (see textWidthPoints). On paper the
// same cell wraps in other pixels and another room (Rendering::Print), and gnumeric wraps an .xlsx
// cell by its own rules (Rendering::GnumericPrint): a row is as tall as the most lines of those
// need (cellLineCount).
#include "workbook/page_setup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::workbook::font_metrics {

// Where a cell's text is laid out: on LibreOffice's screen, where its optimal row heights are
// measured, on its printed page (and in its PDF export), or on gnumeric's printed page of an .xlsx.
enum class Rendering { Screen, Print, GnumericPrint };
inline constexpr std::size_t kRenderingCount = 3;

// One of the font files the layout reads.
struct PinnedFont {
    std::string_view name; // the family and style, such as "Carlito Bold"
    std::string path;
};

// Carlito regular and bold, DejaVu Sans book and bold, Droid Sans Fallback.
inline constexpr std::size_t kPinnedFontCount = 5;
using PinnedFonts = std::array<PinnedFont, kPinnedFontCount>;

// The font files in the fallback order: those the build pinned or, when the environment variable
// ZELNOR_FONT_DIR names a folder, the files of the same names in that folder (so that a test can
// leave one out).
PinnedFonts pinnedFonts();

class TextLayout {
public:
    // The layout of pinnedFonts(), loaded on first use and never nullptr. A font file that cannot
    // be read leaves the texts that need it unmeasured: see unreadableFontFor.
    static const TextLayout* pinned();
    // The layout of `fonts`, for tests that measure without one of them.
    static std::unique_ptr<TextLayout> load(const PinnedFonts& fonts);

    // The first font that `text` needs and that could not be read, in the fallback order, or
    // nothing when every font it needs was read. A text needs the regular default font (its line
    // spacing), in bold also the bold one, and for each character the fonts looked in until one
    // holds it (so a font missing before a later one hides whether the later one is needed). The
    // other functions measure a text only when this gives nothing.
    std::optional<std::size_t> unreadableFontFor(std::u16string_view text, bool bold) const;
    // The font at `index` of the fallback order, as it was looked for.
    const PinnedFont& font(std::size_t index) const;

    // The lines `text` takes when wrapped into `widthPoints` of a cell, at least 1: broken at
    // spaces as the spreadsheet breaks them (the spaces at a break vanish, a word wider than the
    // line breaks inside, between two ideographs a line may always break), a line feed starting a
    // new line. On gnumeric's page a line also makes room for the spaces after it but one, and for
    // the hyphen where it breaks a word.
    std::int32_t lineCount(std::u16string_view text, double widthPoints, bool bold,
                           Rendering rendering = Rendering::Screen) const;
    // The lines a cell's `text` needs in a column `columnWidth` digits wide in a file of `format`:
    // the most of those it takes on the screen and on paper (for an .xlsx, gnumeric's paper too),
    // so that none of them cuts a line.
    std::int32_t cellLineCount(std::u16string_view text, double columnWidth, page_setup::FileFormat format,
                               bool bold) const;
    // Whether every character of `text` but its spaces is drawn in the default font (regular or
    // bold alike): such a text takes its line height from that font.
    bool inDefaultFont(std::u16string_view text) const;
    // The distance between two lines of `text` in points: that of the font its characters take their
    // line height from, whole pixels of ascent and descent at 96 dpi.
    double lineSpacingPoints(std::u16string_view text) const;
    // The advance width of `text` on one line, in points of the 11 pt font: its whole pixels of the
    // 15-pixel em, each 11/15 pt (on paper: of the 110-pixel em, each a tenth of a point; on
    // gnumeric's paper: kerned, of the 14.67-pixel em of 96 dpi, each 0.75 pt).
    double advancePoints(std::u16string_view text, bool bold, Rendering rendering = Rendering::Screen) const;
    // The width a cell's text wraps in, in the same points, in a column `columnWidth` digits of the
    // default font wide in a file of `format` (on gnumeric's paper: in an .xlsx, whatever `format`).
    double textWidthPoints(double columnWidth, page_setup::FileFormat format,
                           Rendering rendering = Rendering::Screen) const;

    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

private:
    struct Fonts;
    explicit TextLayout(std::unique_ptr<Fonts> fonts);
    // lineCount on gnumeric's page, which breaks lines by rules of its own.
    std::int32_t gnumericLineCount(std::u16string_view text, double widthPoints, bool bold) const;
    std::unique_ptr<Fonts> m_fonts;
};

} // namespace zelnor::workbook::font_metrics
