#include "workbook/font_metrics.h"

#include "workbook/page_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <hb.h>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelnor::workbook::font_metrics {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// LibreOffice sets right-to-left text in DejaVu Sans about 4 % wider than the font's advances
// (measured against its optimal row heights over generated Arabic captions), so those runs count
// 5 % wider here: a row that fits for the estimate fits when a reader lays it out.
constexpr double kComplexScriptWidening = 1.05;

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

// Ideographs, kana, hangul and the full-width forms: a line may break before and after each.
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

} // namespace

// The fonts in the order a reader falls back through them: the default font, then the one that
// holds the right-to-left scripts, then the one that holds the ideographs.
struct TextLayout::Fonts {
    enum Face : std::size_t { Regular, Bold, Complex, ComplexBold, Ideographic, FaceCount };
    std::array<FontHandle, FaceCount> faces;
    std::array<double, FaceCount> pointsPerUnit{};
    double defaultLineSpacing = 0;
    double complexLineSpacing = 0;

    mutable std::mutex cacheMutex;
    mutable std::unordered_map<std::u16string, double> advanceCache;

    // The face that draws `c`: the first in the fallback order that holds it.
    Face faceFor(char32_t c, bool bold) const {
        const Face order[] = {bold ? Bold : Regular, bold ? ComplexBold : Complex, Ideographic};
        hb_codepoint_t glyph = 0;
        for (const Face face : order)
            if (hb_font_get_nominal_glyph(faces[face].get(), c, &glyph))
                return face;
        return bold ? Bold : Regular; // drawn as the default font's missing glyph
    }

    // Whole pixels of ascent and descent, as the reader lays lines out on the screen.
    static double lineSpacing(hb_font_t* font, double pointsPerUnit) {
        hb_font_extents_t extents{};
        hb_font_get_h_extents(font, &extents);
        const double ascent = std::ceil(extents.ascender * pointsPerUnit * kPixelsPerPoint - 1e-9);
        const double descent = std::ceil(-extents.descender * pointsPerUnit * kPixelsPerPoint - 1e-9);
        return (ascent + descent) / kPixelsPerPoint;
    }
};

namespace {

// Each code unit's share of the advance of `text` shaped in the font of its characters: a glyph's
// advance goes to the first code unit of its cluster. Spaces take the face of the text they stand
// in, as readers give them the script of the characters around them.
template <typename Fonts>
std::vector<double> unitAdvances(const Fonts& fonts, std::u16string_view text, bool bold) {
    std::vector<typename Fonts::Face> faceOf(text.size(), bold ? Fonts::Bold : Fonts::Regular);
    bool seenStrong = false;
    typename Fonts::Face lastStrong = bold ? Fonts::Bold : Fonts::Regular;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = codePointAt(text, i, units);
        if (c == U' ') {
            faceOf[i] = lastStrong;
        } else {
            lastStrong = fonts.faceFor(c, bold);
            if (!seenStrong)
                std::fill(faceOf.begin(), faceOf.begin() + static_cast<std::ptrdiff_t>(i), lastStrong);
            seenStrong = true;
            for (std::size_t k = 0; k < units; ++k)
                faceOf[i + k] = lastStrong;
        }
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
        hb_shape(font, buffer, nullptr, 0);
        unsigned int count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const bool complexFace = faceOf[start] == Fonts::Complex || faceOf[start] == Fonts::ComplexBold;
        const double scale =
            fonts.pointsPerUnit[faceOf[start]] * (complexFace ? kComplexScriptWidening : 1.0);
        for (unsigned int g = 0; g < count; ++g)
            advances[infos[g].cluster] += positions[g].x_advance * scale;
        start = end;
    }
    hb_buffer_destroy(buffer);
    return advances;
}

} // namespace

TextLayout::TextLayout(std::unique_ptr<Fonts> fonts) : m_fonts(std::move(fonts)) {}
TextLayout::~TextLayout() = default;

const TextLayout* TextLayout::pinned() {
    static const std::unique_ptr<TextLayout> layout = []() -> std::unique_ptr<TextLayout> {
        const char* paths[] = {ZELNOR_FONT_REGULAR, ZELNOR_FONT_BOLD, ZELNOR_FONT_COMPLEX,
                               ZELNOR_FONT_COMPLEX_BOLD, ZELNOR_FONT_IDEOGRAPHIC};
        auto fonts = std::make_unique<Fonts>();
        for (std::size_t face = 0; face < Fonts::FaceCount; ++face) {
            fonts->faces[face] = loadFont(paths[face]);
            if (!fonts->faces[face])
                return nullptr;
            fonts->pointsPerUnit[face] =
                page_setup::kDefaultFontPoints / hb_face_get_upem(hb_font_get_face(fonts->faces[face].get()));
        }
        fonts->defaultLineSpacing =
            Fonts::lineSpacing(fonts->faces[Fonts::Regular].get(), fonts->pointsPerUnit[Fonts::Regular]);
        fonts->complexLineSpacing =
            Fonts::lineSpacing(fonts->faces[Fonts::Complex].get(), fonts->pointsPerUnit[Fonts::Complex]);
        return std::unique_ptr<TextLayout>(new TextLayout(std::move(fonts)));
    }();
    return layout.get();
}

double TextLayout::advancePoints(std::u16string_view text, bool bold) const {
    // Words and the form name repeat on many rows; long texts are measured anew each time.
    constexpr std::size_t kLongestCached = 64;
    if (text.size() > kLongestCached) {
        double total = 0;
        for (const double advance : unitAdvances(*m_fonts, text, bold))
            total += advance;
        return total;
    }
    std::u16string key;
    key.reserve(text.size() + 1);
    key += bold ? u'b' : u'r';
    key += text;
    {
        const std::lock_guard lock(m_fonts->cacheMutex);
        if (const auto found = m_fonts->advanceCache.find(key); found != m_fonts->advanceCache.end())
            return found->second;
    }
    double total = 0;
    for (const double advance : unitAdvances(*m_fonts, text, bold))
        total += advance;
    const std::lock_guard lock(m_fonts->cacheMutex);
    if (m_fonts->advanceCache.size() > 100000)
        m_fonts->advanceCache.clear();
    m_fonts->advanceCache.emplace(std::move(key), total);
    return total;
}

double TextLayout::textWidthPoints(double columnWidth) const {
    return std::max(0.0, columnWidth * advancePoints(u"0", false) - 1.0);
}

double TextLayout::lineSpacingPoints(std::u16string_view text) const {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = codePointAt(text, i, units);
        if (c != U' ' && m_fonts->faceFor(c, false) != Fonts::Regular)
            return std::max(m_fonts->defaultLineSpacing, m_fonts->complexLineSpacing);
        i += units;
    }
    return m_fonts->defaultLineSpacing;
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

std::int32_t TextLayout::lineCount(std::u16string_view text, double widthPoints, bool bold) const {
    const double width = std::max(widthPoints, 1.0);
    std::int64_t lines = 0;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find_first_of(u"\r\n", start);
        const auto paragraph = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        std::int64_t paragraphLines = 1;
        double used = 0;
        bool lineHoldsText = false;
        for (const Piece& piece : piecesOf(paragraph)) {
            if (piece.word.empty())
                break; // trailing spaces hang past the line end without making a new line
            const double spaces = piece.spaces.empty() ? 0.0 : advancePoints(piece.spaces, bold);
            double word = advancePoints(piece.word, bold);
            if (lineHoldsText && used + spaces + word <= width) {
                used += spaces + word;
                continue;
            }
            if (lineHoldsText) {
                ++paragraphLines;
                used = 0;
                // The spaces at a break vanish, unless they are wider than a line: those lines
                // they fill.
                if (spaces > width)
                    paragraphLines += static_cast<std::int64_t>(spaces / width);
            } else {
                word += spaces; // the paragraph's leading spaces take room on its first line
            }
            if (word <= width) {
                used = word;
                lineHoldsText = true;
                continue;
            }
            // A word wider than a line breaks inside, between characters, as often as it must.
            std::u16string withSpaces(lineHoldsText ? std::u16string_view{} : piece.spaces);
            withSpaces += piece.word;
            double lineUsed = 0;
            bool lineStarted = false;
            for (const double advance : unitAdvances(*m_fonts, withSpaces, bold)) {
                if (lineStarted && advance > 0 && lineUsed + advance > width) {
                    ++paragraphLines;
                    lineUsed = 0;
                }
                lineUsed += advance;
                lineStarted = lineStarted || advance > 0;
            }
            used = lineUsed;
            lineHoldsText = true;
        }
        lines += paragraphLines;
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(lines, INT32_MAX));
}

} // namespace zelnor::workbook::font_metrics
