/*
 * Writes changed property values back into a form's bytes. Encoder turns UTF-8 text into the
 * form's code page and stops at the first character it cannot express; describeCharacter() words
 * that character for a message. quotedFormValue() puts encoded bytes into the form's quoted
 * notation, and replacedValues() splices finished values into their lines, copying the other bytes
 * unchanged.
 */
#include "forms/form_writer.h"

#include "base/run_error.h"
#include "base/unicode.h"
#include "forms/decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace zelnor::forms {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

// Owns the iconv handle. It starts as iconv_open's failure value, so destroying it after a failed
// open closes nothing, even when the Encoder constructor throws.
struct Encoder::Converter {
    iconv_t handle = reinterpret_cast<iconv_t>(-1);
    ~Converter() {
        if (handle != reinterpret_cast<iconv_t>(-1))
            iconv_close(handle);
    }
};

Encoder::Encoder(const std::string& encoding)
    : m_encoding(encoding), m_converter(std::make_unique<Converter>()),
      m_windows1252(isWindows1252(encoding)) {
    m_converter->handle = iconv_open(encoding.c_str(), "UTF-8");
    if (m_converter->handle == reinterpret_cast<iconv_t>(-1))
        throw base::RunError(base::ErrorNumber::InvalidProcedureCall,
                             std::string(base::describe(base::ErrorNumber::InvalidProcedureCall)) +
                                 ": iconv knows no code page \"" + encoding + "\"");
}

Encoder::~Encoder() = default;

// Works one character at a time, so that a failure can name the exact character. On failure
// `bytes` holds what was encoded before it.
Encoder::Result Encoder::encode(std::string_view utf8) {
    Result result;
    std::array<char, 16> out{};
    while (!utf8.empty()) {
        char32_t character = 0;
        const std::size_t length = base::utf8SequenceAt(utf8, character);
        // Malformed UTF-8 has no character to report, so U+FFFD stands for it.
        if (length == 0) {
            result.unencodable = kReplacement;
            return result;
        }
        if (character < 0x80) {
            // Windows-1252 assigns no character to these five bytes, and iconv may refuse them.
            // They are written as the byte of the same number: U+0081 becomes 0x81.
            result.bytes += utf8.front();
        } else if (m_windows1252 && (character == 0x81 || character == 0x8D || character == 0x8F ||
                                     character == 0x90 || character == 0x9D)) {
            result.bytes += static_cast<char>(character);
        } else {
            // Each character from the initial shift state, and back to it after.
            iconv(m_converter->handle, nullptr, nullptr, nullptr, nullptr);
            // iconv's signature wants a non-const pointer, though it does not write to the input.
            char* in = const_cast<char*>(utf8.data());
            std::size_t inLeft = length;
            char* into = out.data();
            std::size_t outLeft = out.size();
            // The second call has no input: it writes whatever sequence returns a stateful
            // encoding to its initial state, so the output of one character does not affect the
            // next.
            const bool converted =
                iconv(m_converter->handle, &in, &inLeft, &into, &outLeft) != static_cast<size_t>(-1) &&
                iconv(m_converter->handle, nullptr, nullptr, &into, &outLeft) != static_cast<size_t>(-1);
            if (!converted) {
                result.unencodable = character;
                return result;
            }
            result.bytes.append(out.data(), static_cast<std::size_t>(into - out.data()));
        }
        utf8.remove_prefix(length);
    }
    return result;
}

std::string describeCharacter(char32_t character) {
    std::string text = "\"";
    base::appendUtf8(text, character);
    std::array<char, 16> code{};
    // Pads to at least four hex digits, so é reads "é" (U+00E9), while larger code points take
    // five or six.
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(character));
    return text + "\" (" + code.data() + ")";
}

// A quote inside the value is doubled, as Basic strings require: say "hi" becomes "say ""hi""".
std::string quotedFormValue(std::string_view bytes) {
    std::string value = "\"";
    for (const char byte : bytes) {
        if (byte == '"')
            value += '"';
        value += byte;
    }
    value += '"';
    return value;
}

// Line numbers count from 1, and each value is inserted as given, so it must already be quoted and
// encoded. An impossible change throws, and no partial result is returned.
std::string replacedValues(std::string_view bytes, const std::vector<ValueChange>& changes) {
    std::vector<const ValueChange*> byLine;
    byLine.reserve(changes.size());
    for (const auto& change : changes)
        byLine.push_back(&change);
    // Sorting pointers allows a single pass forward over the bytes without reordering or copying
    // the caller's changes.
    std::sort(byLine.begin(), byLine.end(), [](const auto* a, const auto* b) { return a->line < b->line; });

    std::string out;
    out.reserve(bytes.size());
    // At the top of each round `at` is the start of line `lineNumber`, and everything before it
    // has been written to `out`.
    std::size_t at = 0;
    std::int64_t lineNumber = 1;
    const auto invalid = [](std::int64_t line, const char* why) {
        return base::RunError(base::ErrorNumber::InvalidProcedureCall,
                              std::string(base::describe(base::ErrorNumber::InvalidProcedureCall)) +
                                  ": line " + std::to_string(line) + " " + why);
    };
    for (const ValueChange* change : byLine) {
        // Whole lines up to the changed one, as they stand.
        while (lineNumber < change->line) {
            const std::size_t end = bytes.find('\n', at);
            if (end == std::string_view::npos)
                throw invalid(change->line, "is past the form's last line");
            out.append(bytes.substr(at, end + 1 - at));
            at = end + 1;
            ++lineNumber;
        }
        // After a change lineNumber has moved on, so a second change to the same line lands here,
        // as does a line number below 1. The other test catches the empty remainder after a final
        // line feed.
        if (lineNumber > change->line || at >= bytes.size())
            throw invalid(change->line, "is past the form's last line or changed twice");
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::size_t contentEnd = end;
        // A carriage return belongs to the line end just when a line feed follows; at the very end
        // of the file it counts as content.
        if (contentEnd > at && end < bytes.size() && bytes[contentEnd - 1] == '\r')
            --contentEnd;
        const std::string_view line = bytes.substr(at, contentEnd - at);
        const std::size_t equals = line.find('=');
        // The value begins four characters after the start of the equals sign, past the sign and
        // three more. In `Caption =   "Old"` the sign is at 8, so 12 characters are kept and the
        // rest of the line is replaced.
        if (equals == std::string_view::npos || equals + 4 > line.size())
            throw invalid(change->line, "holds no property value");
        out.append(line.substr(0, equals + 4));
        out.append(change->value);
        at = contentEnd;
        ++lineNumber;
        // The line end follows with the next run of whole lines.
        const std::size_t lineEnd = bytes.find('\n', at);
        // From the end of the content, this takes in the original CR LF or LF, or nothing on an
        // unterminated last line, so line ends survive as they were.
        const std::size_t next = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        out.append(bytes.substr(at, next - at));
        at = next;
    }
    out.append(bytes.substr(at));
    return out;
}

} // namespace zelnor::forms
