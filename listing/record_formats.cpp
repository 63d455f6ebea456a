#include "listing/record_formats.h"

#include "listing/file_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace zelnor::listing {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The length of the valid UTF-8 sequence that starts `text`, or 0 when none does.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (byte(at) < 0x80 || byte(at) > 0xBF)
            return 0;
    return length;
}

void appendNumber(std::int64_t number, std::string& out) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.append(digits.data(), end);
}

// The bytes that make a CSV field quoted wherever they stand. A table, not find_first_of, which
// searches the set of four for each byte of the field.
constexpr std::array<bool, 256> kCsvQuoted = [] {
    std::array<bool, 256> quoted{};
    quoted[','] = quoted['"'] = quoted['\r'] = quoted['\n'] = true;
    return quoted;
}();

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled. A field
// starting with a space is quoted too, as some readers trim unquoted fields.
void appendCsvField(std::string_view field, std::string& out) {
    const bool quoted = field.starts_with(' ') || field.ends_with(' ') ||
                        std::any_of(field.begin(), field.end(),
                                    [](char c) { return kCsvQuoted[static_cast<unsigned char>(c)]; });
    if (!quoted) {
        out.append(field);
        return;
    }
    out += '"';
    // Each run up to and with a quote is appended whole, the quote then doubled.
    for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"')) {
        out.append(field.substr(0, quote + 1));
        out += '"';
        field.remove_prefix(quote + 1);
    }
    out.append(field);
    out += '"';
}

// The bytes JSON does not let a string hold as they stand (control characters, the quote, the
// backslash) and DEL, escaped so that no terminal acts on it.
constexpr std::array<bool, 256> kJsonEscaped = [] {
    std::array<bool, 256> escaped{};
    for (std::size_t byte = 0; byte < 0x20; ++byte)
        escaped[byte] = true;
    escaped['"'] = escaped['\\'] = escaped[0x7F] = true;
    return escaped;
}();

// Whether one of the eight bytes of `word` is one kJsonEscaped holds. Each test is exact for the
// word as a whole: a byte below 0x20, or one equal to the quote, the backslash or DEL.
constexpr bool holdsJsonEscaped(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const auto holdsZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighBits) != 0; };
    const bool below20 = ((word - 0x20 * kOnes) & ~word & kHighBits) != 0;
    return below20 || holdsZero(word ^ ('"' * kOnes)) || holdsZero(word ^ ('\\' * kOnes)) ||
           holdsZero(word ^ (0x7F * kOnes));
}

void appendJsonString(std::string_view text, std::string& out) {
    out += '"';
    // The runs between escaped bytes are appended whole; eight bytes at a time are passed over
    // where none of them is escaped, as in most texts.
    std::size_t runStart = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        while (text.size() - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            if (holdsJsonEscaped(word))
                break;
            at += 8;
        }
        if (at == text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[at]);
        if (!kJsonEscaped[byte])
            continue;
        out.append(text.substr(runStart, at - runStart));
        runStart = at + 1;
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
    }
    out.append(text.substr(runStart));
    out += '"';
}

} // namespace

std::string_view formatName(RecordFormat format) noexcept {
    switch (format) {
    case RecordFormat::Csv:
        return "csv";
    case RecordFormat::Jsonl:
        return "jsonl";
    case RecordFormat::Tilde:
        break;
    }
    return "tilde";
}

std::optional<RecordFormat> formatNamed(std::string_view name) noexcept {
    for (const RecordFormat format : {RecordFormat::Tilde, RecordFormat::Csv, RecordFormat::Jsonl})
        if (formatName(format) == name)
            return format;
    return std::nullopt;
}

std::string undoubledQuotes(std::string_view unquotedValue) {
    std::string text;
    text.reserve(unquotedValue.size());
    for (std::size_t at = 0; at < unquotedValue.size(); ++at) {
        text += unquotedValue[at];
        if (unquotedValue[at] == '"' && at + 1 < unquotedValue.size() && unquotedValue[at + 1] == '"')
            ++at;
    }
    return text;
}

std::string escapedFileName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    while (!name.empty()) {
        const std::size_t length = utf8SequenceLength(name);
        if (length == 0 || name.front() == '%') {
            const auto byte = static_cast<unsigned char>(name.front());
            escaped += '%';
            escaped += kHexDigits[byte >> 4];
            escaped += kHexDigits[byte & 0xF];
            name.remove_prefix(1);
            continue;
        }
        escaped.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    return escaped;
}

std::string recordFileName(std::string_view path, std::string_view folderPrefix) {
    if (path.starts_with(folderPrefix))
        path.remove_prefix(folderPrefix.size());
    std::string name(path);
    if constexpr (kFolderSeparator != '/')
        std::replace(name.begin(), name.end(), kFolderSeparator, '/');
    return escapedFileName(name);
}

std::string_view csvHeader() noexcept {
    return "file,line,number,form,control,index,column,caption,tooltip";
}

namespace {

void appendRecordStart(RecordFormat format, std::string_view file, std::string& out) {
    if (format == RecordFormat::Csv) {
        appendCsvField(file, out);
        return;
    }
    out.append("{\"file\":");
    appendJsonString(file, out);
}

// A record after its start (appendRecordStart).
void appendRecordRest(RecordFormat format, const RecordFields& fields, std::string& out) {
    if (format == RecordFormat::Csv) {
        out += ',';
        appendNumber(fields.line, out);
        out += ',';
        appendNumber(fields.number, out);
        for (const std::string_view text : {fields.form, fields.control, fields.index}) {
            out += ',';
            appendCsvField(text, out);
        }
        out += ',';
        appendNumber(fields.column, out);
        for (const std::string_view text : {fields.caption, fields.toolTip}) {
            out += ',';
            appendCsvField(text, out);
        }
        out.append("\r\n");
        return;
    }
    // The keys are fixed, so each goes out with the separator before it.
    out.append(",\"line\":");
    appendNumber(fields.line, out);
    out.append(",\"number\":");
    appendNumber(fields.number, out);
    out.append(",\"form\":");
    appendJsonString(fields.form, out);
    out.append(",\"control\":");
    appendJsonString(fields.control, out);
    out.append(",\"index\":");
    appendJsonString(fields.index, out);
    out.append(",\"column\":");
    appendNumber(fields.column, out);
    out.append(",\"caption\":");
    appendJsonString(fields.caption, out);
    out.append(",\"tooltip\":");
    appendJsonString(fields.toolTip, out);
    out.append("}\n");
}

} // namespace

void appendRecord(RecordFormat format, std::string_view file, const RecordFields& fields, std::string& out) {
    appendRecordStart(format, file, out);
    appendRecordRest(format, fields, out);
}

std::string recordStart(RecordFormat format, std::string_view file) {
    std::string start;
    appendRecordStart(format, file, start);
    return start;
}

void appendRecordAfterStart(RecordFormat format, std::string_view start, const RecordFields& fields,
                            std::string& out) {
    out.append(start);
    appendRecordRest(format, fields, out);
}

} // namespace zelnor::listing
