#pragma once
// The reader scripts report texts as Python's json.dumps(text, ensure_ascii=True) prints them; tests
// quote the expected text the same way to compare.
#include <cstdio>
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
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                quoted += escape;
            }
        }
    }
    return quoted + "\"";
}

} // namespace zelnor::test
