/*
 * Converts text between UTF-8 and UTF-16 and finds surrogates that stand alone. The two whole-text
 * conversions walk their input once, build one code point at a time and pass it to the append
 * helper of the other encoding, putting U+FFFD where the input is malformed, so they report no
 * error. utf8SequenceAt instead refuses a bad sequence by returning 0 and leaves the decision to
 * its caller. The check for lone surrogates and their replacement share one search, so they agree
 * on what counts as a pair.
 */
#include "base/unicode.h"

#include <cstdint>

namespace zelnor::base {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // What is left after the subtraction fits 20 bits, ten for each half: U+1F600 leaves
        // 0xF600, giving 0xD83D and 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool isHighSurrogate(char16_t c) noexcept {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c) noexcept {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Where the first lone surrogate at or after `from` stands, or the text's size when none does.
std::size_t loneSurrogateFrom(std::u16string_view text, std::size_t from) noexcept {
    for (std::size_t i = from; i < text.size(); ++i) {
        // A pair is stepped over whole, or its low half would be reported as lone on the next
        // turn.
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            return i;
    }
    return text.size();
}

} // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// On a return of 0, `codePoint` may already hold part of a value, so it counts only when the
// length is not 0.
std::size_t utf8SequenceAt(std::string_view text, char32_t& codePoint) noexcept {
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so leaving them out here spares
    // two-byte sequences the overlong test below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // The bytes E0 9F BF decode to 0x7FF, which two bytes can hold, so they are refused.
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    if (overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Undoes the split in appendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool holdsLoneSurrogate(std::u16string_view text) noexcept {
    return loneSurrogateFrom(text, 0) < text.size();
}

void replaceLoneSurrogates(std::u16string& text) noexcept {
    // U+FFFD takes one unit, as the surrogate did, so the size stays and the search can go on at
    // the next unit.
    for (std::size_t i = loneSurrogateFrom(text, 0); i < text.size(); i = loneSurrogateFrom(text, i + 1))
        text[i] = static_cast<char16_t>(kReplacement);
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit; four bytes make at most two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < extra; ++k, ++j) {
            // Stopping here leaves `j` on the byte that broke the sequence, which is then read
            // afresh: E2 82 41 becomes one U+FFFD and "A".
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // A complete but forbidden sequence is replaced as a whole: C0 80 gives 0, below the
        // minimum 0x80, and so a single U+FFFD.
        if (!valid || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            appendUtf16(out, kReplacement);
            i = j; // resynchronise at the first byte that did not fit
            continue;
        }
        appendUtf16(out, c);
        i = j;
    }
    return out;
}

} // namespace zelnor::base
