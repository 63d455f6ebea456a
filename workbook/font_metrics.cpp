#include "workbook/font_metrics.h"

#include "workbook/page_setup.h"
#include "workbook/pagination.h"
#include "workbook/paragraphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <hb.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelnor::workbook::font_metrics {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// LibreOffice sets the 11 pt font at 15 pixels to the em (14.67 at 96 dpi, rounded) and places each
// glyph at its advance rounded to whole pixels; advances here are counted in those pixels, each
// 11/15 pt of the 11 pt font.
constexpr double kEmPixels = 15.0;
constexpr double kPointsPerEmPixel = page_setup::kDefaultFontPoints / kEmPixels;

// How LibreOffice 7.4 wraps a cell, measured at 96 dpi against its optimal row heights: the pixels
// of the 15-pixel em a line holds are the whole pixels of a straight line in the column's stored
// width (characters of the default font, in 1/256), within 0.04 pixel at every one of 23 widths
// from 3 to 60 characters in each format. The cells of an Excel 97-2003 file get 7.692 pixels a
// character less 6.11 for their margins (2 pt each side, and a pixel), those of an .xlsx 7.178
// less 3.97 (margins of 1 pt): 7 % fewer pixels in the same column. Both files give LibreOffice
// the same column widths and fonts; the difference is LibreOffice's own printer-to-screen factor of
// the document, which its Office Open XML import leaves as a new document has it (an .xlsx saved
// as .ods and opened again wraps as the .xls does). A twentieth of a pixel is kept back from each
// room, so that a text the estimate fits on a line never needs another one.
struct CellRoom {
    double pixelsPerCharacter;
    double marginPixels;
};
constexpr CellRoom kExcel97Room{7.692, 6.108};
constexpr CellRoom kOfficeOpenXmlRoom{7.178, 3.972};
constexpr double kRoomPixelsKeptBack = 0.05;

// LibreOffice prints (and exports to PDF) through a reference device of 720 dpi: each glyph takes its
// advance rounded to a tenth of a point, a 110-pixel em. Its printed column is 5.55 points a stored
// character in either format; the room a line holds there was measured in its PDFs by where long
// words break, at the five default widths of 13 to 32 characters (every one within 0.6 tenth): an
// Excel 97-2003 cell keeps 4.1 points of it for its margins, an .xlsx cell 2.2. Neither room holds
// every text the other does: whole pixels of the 15-pixel em make many glyphs narrower on the screen
// than on paper ("a" 5.13 points against 5.3), and the .xls has less room on paper, so a cell's text
// may take a line more in print than on the screen.
struct PrintRoom {
    double pointsPerCharacter;
    double marginPoints;
};
constexpr PrintRoom kExcel97PrintRoom{5.55, 4.1};
constexpr PrintRoom kOfficeOpenXmlPrintRoom{5.56, 2.2};
// gnumeric reads an .xlsx column's width as a fixed 5.2503 points a stored character (whatever the
// fonts), where LibreOffice makes it 5.55 from the default font's digits, and prints the column at
// its whole pixels of 96 dpi. Its cells are laid out at that resolution too: each glyph takes its
// kerned advance rounded to whole pixels (an em of 14.67), and a line holds 7 pixels less than the
// column. Measured in its PDFs against about 17,000 cells of generated forms (Latin, Arabic and
// Chinese, the default widths and 15 others of 10 to 46 characters), where it broke every one of
// them as gnumericLineCount does.
constexpr double kGnumericPointsPerCharacter = 130.0 / 18.5703125 * 72.0 / 96.0;
constexpr double kGnumericMarginPixels = 7.0;
constexpr double kGnumericPointsPerPixel = 72.0 / 96.0;
constexpr double kPrintEmPixels = 110.0;
constexpr double kPointsPerPrintPixel = page_setup::kDefaultFontPoints / kPrintEmPixels;
constexpr double kPrintRoomPixelsKeptBack = 0.3;

struct FontFree {
    void operator()(hb_font_t* font) const noexcept { hb_font_destroy(font); }
};
using FontHandle = std::unique_ptr<hb_font_t, FontFree>;

FontHandle loadFont(const char* path) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path);
    if (blob == nullptr)
        return nullptr;
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    const unsigned int unitsPerEm = hb_face_get_upem(face);
    if (hb_face_get_glyph_count(face) == 0 || unitsPerEm == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // Positions come back in font units.
    hb_font_set_scale(font, static_cast<int>(unitsPerEm), static_cast<int>(unitsPerEm));
    hb_font_make_immutable(font);
    return FontHandle(font);
}

char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    units = 1;
    return c;
}

// The characters LibreOffice draws in the font of the script before them: spaces and digits, as
// measured in its PDFs ("الحساب" followed by digits sets them in DejaVu Sans, 10 pixels a digit
// against Carlito's 8, and a space after a Chinese character takes 5 pixels); a per cent sign after
// such spaces stays in the default font.
bool isWeak(char32_t c) {
    return c == U' ' || c == 0xA0 || (c >= U'0' && c <= U'9');
}

// Ideographs, kana, hangul and the full-width forms: a line may break before and after each.
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The points of the whole pixels a rendering places glyphs at.
double pointsPerPixelOf(Rendering rendering) {
    switch (rendering) {
    case Rendering::Screen:
        return kPointsPerEmPixel;
    case Rendering::Print:
        return kPointsPerPrintPixel;
    case Rendering::GnumericPrint:
        return kGnumericPointsPerPixel;
    }
    return kPointsPerEmPixel;
}

// The room of a line on paper, in the tenths of a point the advances are counted in.
double printRoomPoints(double columnWidth, const PrintRoom& room) {
    const double points =
        pagination::storedCharacters(columnWidth) * room.pointsPerCharacter - room.marginPoints;
    const double pixels = std::floor(points / kPointsPerPrintPixel - kPrintRoomPixelsKeptBack);
    return (std::max(0.0, pixels) + 0.5) * kPointsPerPrintPixel;
}

} // namespace

// The fonts in the order a reader falls back through them: the default font, then the one that
// holds the right-to-left scripts, then the one that holds the ideographs.
struct TextLayout::Fonts {
    enum Face : std::size_t { Regular, Bold, Complex, ComplexBold, Ideographic, FaceCount };
    PinnedFonts files;
    // A face that could not be read is null; the texts that need it are never measured.
    std::array<FontHandle, FaceCount> faces;
    bool allRead = true;
    std::array<double, FaceCount> pointsPerUnit{};
    double defaultLineSpacing = 0;
    double complexLineSpacing = 0;
    // The advance of a space in each face, in each rendering.
    std::array<std::array<double, FaceCount>, kRenderingCount> spaceAdvance{};
    // The hyphen gnumeric draws where it breaks a word, regular and bold.
    std::array<double, 2> gnumericHyphenAdvance{};

    using Advances = std::shared_ptr<const std::vector<double>>;
    // Looked up by a view of the word, so that a word found needs no key made for it.
    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view word) const noexcept {
            return std::hash<std::u16string_view>{}(word);
        }
    };
    using AdvanceCache = std::unordered_map<std::u16string, Advances, WordHash, std::equal_to<>>;
    mutable std::mutex cacheMutex;
    // By rendering, boldness and the face the weak characters before the text's first letter take.
    mutable std::array<AdvanceCache, kRenderingCount * 2 * FaceCount> advanceCaches;

    // unitAdvances of `text`, remembered for short texts: form names and captions repeat on many
    // rows. Shared, so that a word found is not copied.
    Advances advancesOf(std::u16string_view text, bool bold, Rendering rendering, Face leading) const;

    // The face the weak characters after a character of `strong` are drawn in: the same, but for the
    // ideographs, whose font's own spaces and digits LibreOffice leaves for DejaVu Sans's (gnumeric
    // keeps them).
    static Face weakFace(Face strong, bool bold, Rendering rendering) {
        if (strong == Ideographic && rendering != Rendering::GnumericPrint)
            return bold ? ComplexBold : Complex;
        return strong;
    }

    // The weak face of the first (or last) letter of `text`, or nothing when it holds none.
    std::optional<Face> weakFaceOfLetter(std::u16string_view text, bool bold, bool last,
                                         Rendering rendering) const {
        std::optional<Face> found;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t units = 1;
            const char32_t c = codePointAt(text, i, units);
            i += units;
            if (isWeak(c))
                continue;
            found = weakFace(faceFor(c, bold), bold, rendering);
            if (!last)
                break;
        }
        return found;
    }

    // The faces of the code points below kTabledFaces, looked up once when the fonts are loaded: the
    // Latin letters of nearly every text are then not looked up in the fonts character by character.
    static constexpr char32_t kTabledFaces = 0x300;
    std::array<std::array<Face, kTabledFaces>, 2> tabledFaces{}; // regular, bold

    void tableFaces() {
        for (const bool bold : {false, true})
            for (char32_t c = 0; c < kTabledFaces; ++c)
                tabledFaces[bold ? 1 : 0][c] = lookUpFace(c, bold);
    }

    // The face that draws `c`: the first in the fallback order that holds it.
    Face faceFor(char32_t c, bool bold) const {
        return c < kTabledFaces ? tabledFaces[bold ? 1 : 0][c] : lookUpFace(c, bold);
    }

    Face lookUpFace(char32_t c, bool bold) const {
        const Face order[] = {bold ? Bold : Regular, bold ? ComplexBold : Complex, Ideographic};
        hb_codepoint_t glyph = 0;
        for (const Face face : order)
            if (faces[face] && hb_font_get_nominal_glyph(faces[face].get(), c, &glyph))
                return face;
        return bold ? Bold : Regular; // drawn as the default font's missing glyph
    }

    // The first face of `c`'s fallback order that could not be read, before one that holds it.
    std::optional<Face> unreadableBefore(char32_t c, bool bold) const {
        const Face order[] = {bold ? Bold : Regular, bold ? ComplexBold : Complex, Ideographic};
        hb_codepoint_t glyph = 0;
        for (const Face face : order) {
            if (!faces[face])
                return face;
            if (hb_font_get_nominal_glyph(faces[face].get(), c, &glyph))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Whole pixels of ascent and descent, as the reader lays lines out on the screen; 0 for a face
    // that could not be read.
    static double lineSpacing(hb_font_t* font, double pointsPerUnit) {
        if (font == nullptr)
            return 0;
        hb_font_extents_t extents{};
        hb_font_get_h_extents(font, &extents);
        const double ascent = std::ceil(extents.ascender * pointsPerUnit * kPixelsPerPoint - 1e-9);
        const double descent = std::ceil(-extents.descender * pointsPerUnit * kPixelsPerPoint - 1e-9);
        return (ascent + descent) / kPixelsPerPoint;
    }
};

namespace {

// Each code unit's share of the advance of `text` shaped in the font of its characters: a glyph's
// advance goes to the first code unit of its cluster. Weak characters take the face of the script
// before them (see isWeak), those before the first letter `leading`.
template <typename Fonts>
std::vector<double> unitAdvances(const Fonts& fonts, std::u16string_view text, bool bold, Rendering rendering,
                                 typename Fonts::Face leading) {
    std::vector<typename Fonts::Face> faceOf(text.size(), leading);
    typename Fonts::Face weak = leading;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = codePointAt(text, i, units);
        typename Fonts::Face face = weak;
        if (!isWeak(c)) {
            face = fonts.faceFor(c, bold);
            weak = Fonts::weakFace(face, bold, rendering);
        }
        for (std::size_t k = 0; k < units; ++k)
            faceOf[i + k] = face;
        i += units;
    }
    std::vector<double> advances(text.size(), 0.0);
    hb_buffer_t* buffer = hb_buffer_create();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && faceOf[end] == faceOf[start])
            ++end;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned int>(start),
                            static_cast<int>(end - start));
        hb_buffer_guess_segment_properties(buffer);
        hb_font_t* font = fonts.faces[faceOf[start]].get();
        // LibreOffice sets its cells without kerning, gnumeric with it.
        static const hb_feature_t noKerning = [] {
            hb_feature_t feature{};
            hb_feature_from_string("-kern", -1, &feature);
            return feature;
        }();
        if (rendering == Rendering::GnumericPrint)
            hb_shape(font, buffer, nullptr, 0);
        else
            hb_shape(font, buffer, &noKerning, 1);
        unsigned int count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const double pointsPerPixel = pointsPerPixelOf(rendering);
        const double pixelsPerUnit = fonts.pointsPerUnit[faceOf[start]] / pointsPerPixel;
        for (unsigned int g = 0; g < count; ++g)
            advances[infos[g].cluster] += std::round(positions[g].x_advance * pixelsPerUnit) * pointsPerPixel;
        start = end;
    }
    hb_buffer_destroy(buffer);
    return advances;
}

} // namespace

TextLayout::TextLayout(std::unique_ptr<Fonts> fonts) : m_fonts(std::move(fonts)) {}
TextLayout::~TextLayout() = default;

PinnedFonts pinnedFonts() {
    PinnedFonts fonts{{{"Carlito", ZELNOR_FONT_REGULAR},
                       {"Carlito Bold", ZELNOR_FONT_BOLD},
                       {"DejaVu Sans", ZELNOR_FONT_COMPLEX},
                       {"DejaVu Sans Bold", ZELNOR_FONT_COMPLEX_BOLD},
                       {"Droid Sans Fallback", ZELNOR_FONT_IDEOGRAPHIC}}};
    const char* folder = std::getenv("ZELNOR_FONT_DIR");
    if (folder != nullptr && *folder != '\0')
        for (PinnedFont& font : fonts)
            font.path =
                (std::filesystem::path(folder) / std::filesystem::path(font.path).filename()).string();
    return fonts;
}

std::unique_ptr<TextLayout> TextLayout::load(const PinnedFonts& files) {
    auto fonts = std::make_unique<Fonts>();
    fonts->files = files;
    for (std::size_t face = 0; face < Fonts::FaceCount; ++face) {
        fonts->faces[face] = loadFont(files[face].path.c_str());
        if (!fonts->faces[face]) {
            fonts->allRead = false;
            continue;
        }
        fonts->pointsPerUnit[face] =
            page_setup::kDefaultFontPoints / hb_face_get_upem(hb_font_get_face(fonts->faces[face].get()));
    }
    fonts->tableFaces();
    fonts->defaultLineSpacing =
        Fonts::lineSpacing(fonts->faces[Fonts::Regular].get(), fonts->pointsPerUnit[Fonts::Regular]);
    fonts->complexLineSpacing =
        Fonts::lineSpacing(fonts->faces[Fonts::Complex].get(), fonts->pointsPerUnit[Fonts::Complex]);
    for (std::size_t face = 0; face < Fonts::FaceCount; ++face) {
        hb_codepoint_t space = 0;
        hb_font_t* font = fonts->faces[face].get();
        if (font == nullptr || !hb_font_get_nominal_glyph(font, U' ', &space))
            continue;
        const double points = hb_font_get_glyph_h_advance(font, space) * fonts->pointsPerUnit[face];
        for (std::size_t rendering = 0; rendering < kRenderingCount; ++rendering) {
            const double pixel = pointsPerPixelOf(static_cast<Rendering>(rendering));
            fonts->spaceAdvance[rendering][face] = std::round(points / pixel) * pixel;
        }
    }
    for (const bool bold : {false, true}) {
        hb_codepoint_t hyphen = 0;
        hb_font_t* font = fonts->faces[bold ? Fonts::Bold : Fonts::Regular].get();
        if (font == nullptr || !hb_font_get_nominal_glyph(font, U'-', &hyphen))
            continue;
        const double points = hb_font_get_glyph_h_advance(font, hyphen) *
                              fonts->pointsPerUnit[bold ? Fonts::Bold : Fonts::Regular];
        fonts->gnumericHyphenAdvance[bold ? 1 : 0] =
            std::round(points / kGnumericPointsPerPixel) * kGnumericPointsPerPixel;
    }
    return std::unique_ptr<TextLayout>(new TextLayout(std::move(fonts)));
}

const TextLayout* TextLayout::pinned() {
    static const std::unique_ptr<TextLayout> layout = load(pinnedFonts());
    return layout.get();
}

const PinnedFont& TextLayout::font(std::size_t index) const {
    return m_fonts->files.at(index);
}

std::optional<std::size_t> TextLayout::unreadableFontFor(std::u16string_view text, bool bold) const {
    if (m_fonts->allRead)
        return std::nullopt;
    if (!m_fonts->faces[Fonts::Regular])
        return Fonts::Regular;
    if (bold && !m_fonts->faces[Fonts::Bold])
        return Fonts::Bold;
    // The line spacing looks characters up in the regular fonts, bold text or not.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = codePointAt(text, i, units);
        i += units;
        if (c == U' ')
            continue;
        if (const auto face = m_fonts->unreadableBefore(c, false))
            return *face;
        if (bold)
            if (const auto face = m_fonts->unreadableBefore(c, true))
                return *face;
    }
    return std::nullopt;
}

TextLayout::Fonts::Advances TextLayout::Fonts::advancesOf(std::u16string_view text, bool bold,
                                                          Rendering rendering, Face leading) const {
    constexpr std::size_t kLongestCached = 64;
    if (text.size() > kLongestCached)
        return std::make_shared<const std::vector<double>>(
            unitAdvances(*this, text, bold, rendering, leading));
    // A text that begins with a letter is the same whatever comes before it.
    std::size_t units = 1;
    if (!text.empty() && !isWeak(codePointAt(text, 0, units)))
        leading = bold ? Bold : Regular;
    AdvanceCache& cache =
        advanceCaches[(static_cast<std::size_t>(rendering) * 2 + (bold ? 1 : 0)) * FaceCount + leading];
    {
        const std::lock_guard lock(cacheMutex);
        if (const auto found = cache.find(text); found != cache.end())
            return found->second;
    }
    auto advances =
        std::make_shared<const std::vector<double>>(unitAdvances(*this, text, bold, rendering, leading));
    const std::lock_guard lock(cacheMutex);
    std::size_t cached = 0;
    for (const AdvanceCache& each : advanceCaches)
        cached += each.size();
    if (cached > 100000)
        for (AdvanceCache& each : advanceCaches)
            each.clear();
    cache.emplace(std::u16string(text), advances);
    return advances;
}

double TextLayout::advancePoints(std::u16string_view text, bool bold, Rendering rendering) const {
    const Fonts::Face leading =
        m_fonts->weakFaceOfLetter(text, bold, false, rendering).value_or(bold ? Fonts::Bold : Fonts::Regular);
    double total = 0;
    for (const double advance : *m_fonts->advancesOf(text, bold, rendering, leading))
        total += advance;
    return total;
}

double TextLayout::textWidthPoints(double columnWidth, page_setup::FileFormat format,
                                   Rendering rendering) const {
    if (rendering == Rendering::GnumericPrint) {
        const double columnPixels = std::round(pagination::storedCharacters(columnWidth) *
                                               kGnumericPointsPerCharacter / kGnumericPointsPerPixel);
        // Half a pixel past the last whole one, as for the screen.
        return (std::max(0.0, columnPixels - kGnumericMarginPixels) + 0.5) * kGnumericPointsPerPixel;
    }
    if (rendering == Rendering::Print)
        return printRoomPoints(columnWidth, format == page_setup::FileFormat::OfficeOpenXml
                                                ? kOfficeOpenXmlPrintRoom
                                                : kExcel97PrintRoom);
    const CellRoom& room =
        format == page_setup::FileFormat::OfficeOpenXml ? kOfficeOpenXmlRoom : kExcel97Room;
    const double pixels =
        pagination::storedCharacters(columnWidth) * room.pixelsPerCharacter - room.marginPixels;
    // Texts are whole pixels wide: half a pixel past the last whole one keeps every comparison of
    // their sums with the room clear of rounding.
    return (std::max(0.0, std::floor(pixels - kRoomPixelsKeptBack)) + 0.5) * kPointsPerEmPixel;
}

bool TextLayout::inDefaultFont(std::u16string_view text) const {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = codePointAt(text, i, units);
        if (c != U' ' && m_fonts->faceFor(c, false) != Fonts::Regular)
            return false;
        i += units;
    }
    return true;
}

double TextLayout::lineSpacingPoints(std::u16string_view text) const {
    if (inDefaultFont(text))
        return m_fonts->defaultLineSpacing;
    return std::max(m_fonts->defaultLineSpacing, m_fonts->complexLineSpacing);
}

namespace {

// One piece of a paragraph that a line may not break inside: the spaces before it and itself.
struct Piece {
    std::u16string_view spaces;
    std::u16string_view word;
};

std::vector<Piece> piecesOf(std::u16string_view paragraph) {
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < paragraph.size()) {
        const std::size_t spacesStart = i;
        while (i < paragraph.size() && paragraph[i] == u' ')
            ++i;
        const auto spaces = paragraph.substr(spacesStart, i - spacesStart);
        std::size_t wordStart = i;
        bool first = true;
        while (i < paragraph.size() && paragraph[i] != u' ') {
            std::size_t units = 1;
            const char32_t c = codePointAt(paragraph, i, units);
            if (breaksAround(c) && i > wordStart) {
                // The word so far ends before the ideograph.
                pieces.push_back(
                    {first ? spaces : std::u16string_view{}, paragraph.substr(wordStart, i - wordStart)});
                first = false;
                wordStart = i;
            }
            i += units;
            if (breaksAround(c) && i < paragraph.size() && paragraph[i] != u' ') {
                pieces.push_back(
                    {first ? spaces : std::u16string_view{}, paragraph.substr(wordStart, i - wordStart)});
                first = false;
                wordStart = i;
            }
        }
        if (i > wordStart || first)
            pieces.push_back(
                {first ? spaces : std::u16string_view{}, paragraph.substr(wordStart, i - wordStart)});
    }
    return pieces;
}

} // namespace

// Each word is shaped on its own (shaping never joins across a space, and cells are set without
// kerning), so that the words that repeat from row to row are measured once. A run of spaces takes
// the face of the word before it, or at the start of a paragraph of the word after it, as a shaped
// paragraph gives it. Words go on a line while they fit. Spaces take room like any character, but
// where a line is full one more space hangs past its end, and the spaces after it begin the next
// line: so a break between words costs nothing where one space stands, and a run of spaces carries
// on past the break (at the end of a paragraph too). A word wider than a line breaks inside, between
// characters.
std::int32_t TextLayout::lineCount(std::u16string_view text, double widthPoints, bool bold,
                                   Rendering rendering) const {
    if (rendering == Rendering::GnumericPrint)
        return gnumericLineCount(text, widthPoints, bold);
    const auto& spaceAdvances = m_fonts->spaceAdvance[static_cast<std::size_t>(rendering)];
    const double width = std::max(widthPoints, 1.0);
    std::int64_t lines = 0;
    forEachParagraph(text, [&](std::u16string_view paragraph) {
        std::int64_t paragraphLines = 1;
        double used = 0;
        bool hung = false; // a space already hangs past the end of this line
        const auto newLine = [&] {
            ++paragraphLines;
            used = 0;
            hung = false;
        };
        // The face of the weak characters ahead: that of the letter before them, or at the start of
        // the paragraph of its first letter.
        Fonts::Face weak = m_fonts->weakFaceOfLetter(paragraph, bold, false, rendering)
                               .value_or(bold ? Fonts::Bold : Fonts::Regular);
        for (const Piece& piece : piecesOf(paragraph)) {
            const double spaceAdvance = spaceAdvances[weak];
            static const std::vector<double> kNoAdvances;
            const Fonts::Advances advances =
                piece.word.empty() ? nullptr : m_fonts->advancesOf(piece.word, bold, rendering, weak);
            weak = m_fonts->weakFaceOfLetter(piece.word, bold, true, rendering).value_or(weak);
            const std::vector<double>& wordAdvances = advances ? *advances : kNoAdvances;
            double word = 0;
            for (const double advance : wordAdvances)
                word += advance;
            const double spaces = spaceAdvance * static_cast<double>(piece.spaces.size());
            if (!piece.word.empty() && used + spaces + word <= width) {
                used += spaces + word;
                continue;
            }
            for (std::size_t space = 0; space < piece.spaces.size(); ++space) {
                if (used + spaceAdvance <= width) {
                    used += spaceAdvance;
                } else if (!hung) {
                    hung = true;
                } else {
                    newLine();
                    used = spaceAdvance;
                }
            }
            if (piece.word.empty())
                break;
            if (used > 0 && used + word > width)
                newLine();
            if (used + word <= width) {
                used += word;
                continue;
            }
            for (const double advance : wordAdvances) {
                if (used > 0 && advance > 0 && used + advance > width)
                    newLine();
                used += advance;
            }
        }
        lines += paragraphLines;
    });
    return static_cast<std::int32_t>(std::min<std::int64_t>(lines, INT32_MAX));
}

namespace {

// Whether gnumeric draws a hyphen where it breaks a word after the code unit `c`: after letters and
// digits, not after an underscore (as its PDFs show) nor, it is assumed, after other ASCII signs.
bool hyphenatesAfter(char16_t c) {
    if (c >= 0x80)
        return true;
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

// gnumeric's lines, as its PDFs break them: words go on a line while the line, with the spaces
// after it but the last, fits the room (so a run of spaces at a break costs all but one of its
// spaces); the spaces at a break vanish. A word wider than a line breaks inside, where the
// characters and the hyphen drawn at the break fit.
std::int32_t TextLayout::gnumericLineCount(std::u16string_view text, double widthPoints, bool bold) const {
    constexpr Rendering kRendering = Rendering::GnumericPrint;
    const auto& spaceAdvances = m_fonts->spaceAdvance[static_cast<std::size_t>(kRendering)];
    const double hyphen = m_fonts->gnumericHyphenAdvance[bold ? 1 : 0];
    const double width = std::max(widthPoints, 1.0);
    std::int64_t lines = 0;
    forEachParagraph(text, [&](std::u16string_view paragraph) {
        const std::vector<Piece> pieces = piecesOf(paragraph);
        std::int64_t paragraphLines = 1;
        double used = 0;
        bool empty = true;
        Fonts::Face weak = m_fonts->weakFaceOfLetter(paragraph, bold, false, kRendering)
                               .value_or(bold ? Fonts::Bold : Fonts::Regular);
        const auto newLine = [&] {
            ++paragraphLines;
            used = 0;
            empty = true;
        };
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            const Piece& piece = pieces[index];
            const double spaces = spaceAdvances[weak] * static_cast<double>(piece.spaces.size());
            if (piece.word.empty())
                break;
            const Fonts::Advances advances = m_fonts->advancesOf(piece.word, bold, kRendering, weak);
            weak = m_fonts->weakFaceOfLetter(piece.word, bold, true, kRendering).value_or(weak);
            double word = 0;
            for (const double advance : *advances)
                word += advance;
            // The spaces after the word that count against its line, were it to end there.
            const std::size_t spacesAfter = index + 1 < pieces.size() ? pieces[index + 1].spaces.size() : 0;
            const double after =
                spacesAfter > 1 ? spaceAdvances[weak] * static_cast<double>(spacesAfter - 1) : 0.0;
            // Spaces that begin a paragraph take room on its first line.
            const double before = empty ? (index == 0 ? spaces : 0.0) : used + spaces;
            if (before + word + after <= width) {
                used = before + word;
                empty = false;
                continue;
            }
            if (!empty) {
                newLine();
                if (word + after <= width) {
                    used = word;
                    empty = false;
                    continue;
                }
            } else if (before > 0) {
                used = before;
                empty = false;
            }
            const std::vector<double>& units = *advances;
            for (std::size_t unit = 0; unit < units.size(); ++unit) {
                const double advance = units[unit];
                if (advance <= 0)
                    continue;
                std::size_t next = unit + 1;
                while (next < units.size() && units[next] <= 0)
                    ++next;
                const bool last = next == units.size();
                const double end = last ? after : (hyphenatesAfter(piece.word[next - 1]) ? hyphen : 0.0);
                if (!empty && used + advance + end > width)
                    newLine();
                used += advance;
                empty = false;
            }
        }
        lines += paragraphLines;
    });
    return static_cast<std::int32_t>(std::min<std::int64_t>(lines, INT32_MAX));
}

std::int32_t TextLayout::cellLineCount(std::u16string_view text, double columnWidth,
                                       page_setup::FileFormat format, bool bold) const {
    std::int32_t lines = std::max(
        lineCount(text, textWidthPoints(columnWidth, format), bold),
        lineCount(text, textWidthPoints(columnWidth, format, Rendering::Print), bold, Rendering::Print));
    if (format == page_setup::FileFormat::OfficeOpenXml)
        lines = std::max(
            lines,
            gnumericLineCount(text, textWidthPoints(columnWidth, format, Rendering::GnumericPrint), bold));
    return lines;
}

} // namespace zelnor::workbook::font_metrics
