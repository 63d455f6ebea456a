#include "base/run_feedback.h"

#include "base/unicode.h"

#include <limits>

namespace zelnor::base {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr char kHexDigits[] = "0123456789abcdef";

bool continuesCharacter(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The visible form of one piece of a text: an escape, or bytes shown as they stand.
struct Piece {
    std::size_t sourceBytes;
    // The escape, when the piece needs one; otherwise the piece's own bytes are shown.
    char escape[7];
    std::size_t escapeLength;
};

Piece escaped(std::size_t sourceBytes, std::string_view prefix, char32_t value, std::size_t digits) {
    Piece piece{sourceBytes, {}, 0};
    for (const char c : prefix)
        piece.escape[piece.escapeLength++] = c;
    for (std::size_t digit = digits; digit-- > 0;)
        piece.escape[piece.escapeLength++] = kHexDigits[(value >> (4 * digit)) & 0xF];
    return piece;
}

Piece nextPiece(std::string_view text) {
    const auto byte = static_cast<unsigned char>(text[0]);
    switch (byte) {
    case '\n':
        return escaped(1, "\\n", 0, 0);
    case '\r':
        return escaped(1, "\\r", 0, 0);
    case '\t':
        return escaped(1, "\\t", 0, 0);
    case 0x1B:
        return escaped(1, "\\e", 0, 0);
    default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F)
        return escaped(1, "\\x", byte, 2);
    if (byte < 0x80)
        return {1, {}, 0};
    char32_t codePoint = 0;
    if (const std::size_t length = utf8SequenceAt(text, codePoint)) {
        if (codePoint <= 0x9F || codePoint == 0x2028 || codePoint == 0x2029)
            return escaped(length, "\\u", codePoint, 4);
        return {length, {}, 0};
    }
    if (byte <= 0x9F)
        return escaped(1, "\\x", byte, 2);
    return {1, {}, 0};
}

// Appends the visible form of `text` to `shown` while it stays within `limit` characters; false
// when some of it was left out. A byte shown as it stands counts as a character unless it continues
// one, as a terminal counts it.
bool appendVisible(std::string_view text, std::string& shown, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Piece piece = nextPiece(text.substr(at));
        const std::string_view bytes = piece.escapeLength > 0
                                           ? std::string_view(piece.escape, piece.escapeLength)
                                           : text.substr(at, piece.sourceBytes);
        const bool strayContinuation = piece.escapeLength == 0 && piece.sourceBytes == 1 &&
                                       continuesCharacter(static_cast<unsigned char>(text[at]));
        const std::size_t pieceCharacters =
            piece.escapeLength > 0 ? piece.escapeLength : (strayContinuation ? 0 : 1);
        if (characters + pieceCharacters > limit)
            return false;
        characters += pieceCharacters;
        shown.append(bytes);
        at += piece.sourceBytes;
    }
    return true;
}

} // namespace

std::string visibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    appendVisible(text, shown, std::numeric_limits<std::size_t>::max());
    return shown;
}

std::string shownStatus(std::string_view text) {
    std::string shown;
    if (appendVisible(text, shown, kShownStatusCharacters))
        return shown;
    shown.clear();
    appendVisible(text, shown, kShownStatusCharacters - 1);
    return shown.append(kEllipsis);
}

} // namespace zelnor::base
