/*
 * Writes UTF-16 text as a quoted, pure ASCII JSON string and reads such a string back as UTF-8.
 * Both directions work on single UTF-16 units, so a character outside the basic plane travels as
 * two escapes.
 */
#pragma once
// The reader scripts report texts as Python's json.dumps(text, ensure_ascii=True) prints them; tests
// quote the expected text the same way to compare, or read the reported text back.
#include "base/unicode.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelnor::test {

inline std::string jsonQuoted(std::u16string_view text) {
    std::string quoted = "\"";
    for (const char16_t c : text) {
        switch (c) {
        case u'"':
            quoted += "\\\"";
            break;
        case u'\\':
            quoted += "\\\\";
            break;
        case u'\n':
            quoted += "\\n";
            break;
        case u'\r':
            quoted += "\\r";
            break;
        case u'\t':
            quoted += "\\t";
            break;
        case u'\b':
            quoted += "\\b";
            break;
        case u'\f':
            quoted += "\\f";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                quoted += static_cast<char>(c);
            } else {
                // Backslash, u, four digits and the final null need seven bytes; a char16_t never
                // takes more than four digits.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                quoted += escape;
            }
        }
    }
    return quoted + "\"";
}

// The UTF-8 text that `quoted`, as jsonQuoted writes it, stands for; throws std::invalid_argument
// when it is no such quoted text.
inline std::string jsonUnquoted(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        throw std::invalid_argument("not a quoted text: " + std::string(quoted));
    std::u16string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c != '\\') {
            text += static_cast<char16_t>(static_cast<unsigned char>(c));
            continue;
        }
        // The character after the backslash must lie before the closing quote. For the three
        // characters "\" the index moves to 2, and 2 + 1 reaches the size, so it throws.
        if (++i + 1 >= quoted.size())
            throw std::invalid_argument("a text ends in an escape: " + std::string(quoted));
        switch (quoted[i]) {
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'u':
            // The four digits fill i + 1 to i + 4, so the closing quote can stand at i + 5 at the
            // earliest.
            if (i + 5 >= quoted.size())
                throw std::invalid_argument("a text ends in an escape: " + std::string(quoted));
            text += static_cast<char16_t>(std::stoul(std::string(quoted.substr(i + 1, 4)), nullptr, 16));
            i += 4;
            break;
        default:
            text += static_cast<char16_t>(quoted[i]);
        }
    }
    // Converting the whole text at the end brings the two halves of a surrogate pair together
    // first.
    return base::toUtf8(text);
}

} // namespace zelnor::test
