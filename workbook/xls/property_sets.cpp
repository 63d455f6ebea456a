#include "workbook/xls/property_sets.h"

#include "base/unicode.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelnor::workbook {

namespace {

// Property types.
constexpr std::uint16_t kTypeShort = 0x0002;    // VT_I2
constexpr std::uint16_t kTypeBool = 0x000B;     // VT_BOOL
constexpr std::uint16_t kTypeString = 0x001E;   // VT_LPSTR, in the set's code page
constexpr std::uint16_t kTypeFileTime = 0x0040; // VT_FILETIME

// Property identifiers: the code page is property 1 of every set.
constexpr std::uint32_t kCodePage = 1;
constexpr std::uint32_t kTitle = 2;
constexpr std::uint32_t kCreated = 12;
constexpr std::uint32_t kApplicationName = 18;
constexpr std::uint32_t kScaled = 11;
constexpr std::uint32_t kLinksDirty = 16;

// UTF-16, as the workbook stream's own CODEPAGE record says. The code page property is a signed
// 16-bit value, so UTF-8 (65001) reads as -535 to some strict readers, which then refuse the set.
constexpr std::uint16_t kUtf16CodePage = 1200;

// A format identifier as the file stores it: the first three fields little-endian, the last eight
// bytes as written.
using FormatId = std::array<std::uint8_t, 16>;
// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}
constexpr FormatId kSummaryInformationId{0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                         0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// {D5CDD502-2E9C-101B-9397-08002B2CF9AE}
constexpr FormatId kDocumentSummaryInformationId{0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// FILETIME counts 100-nanosecond intervals from 1601-01-01 UTC, 11,644,473,600 s before 1970.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

void putU16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void patchU32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A typed value: its type, two bytes of padding, the value, and padding to a multiple of 4 bytes.
struct Property {
    std::uint32_t id;
    std::string value;
};

Property shortProperty(std::uint32_t id, std::uint16_t type, std::uint16_t value) {
    std::string bytes;
    putU16(bytes, type);
    putU16(bytes, 0);
    putU16(bytes, value);
    putU16(bytes, 0);
    return {id, bytes};
}

// In a UTF-16 set a string's characters are UTF-16LE; its length counts their bytes and those of
// the terminating zero character, not the padding.
Property stringProperty(std::uint32_t id, std::u16string_view text) {
    std::u16string characters(text);
    base::replaceLoneSurrogates(characters);
    std::string bytes;
    putU16(bytes, kTypeString);
    putU16(bytes, 0);
    putU32(bytes, static_cast<std::uint32_t>(2 * (characters.size() + 1)));
    for (const char16_t c : characters)
        putU16(bytes, static_cast<std::uint16_t>(c));
    putU16(bytes, 0);
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    return {id, bytes};
}

Property fileTimeProperty(std::uint32_t id, std::time_t seconds) {
    const auto units = static_cast<std::uint64_t>(
        (static_cast<std::int64_t>(seconds) + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond);
    std::string bytes;
    putU16(bytes, kTypeFileTime);
    putU16(bytes, 0);
    putU32(bytes, static_cast<std::uint32_t>(units & 0xFFFFFFFF));
    putU32(bytes, static_cast<std::uint32_t>(units >> 32));
    return {id, bytes};
}

// A property-set stream holding one set: the stream header (byte order mark, version 0, system and
// class identifiers left 0, one set), the set's format identifier and offset, then the set itself
// (its size, the count, an identifier and offset per property, counted from the set's start, and
// the values).
std::string propertySetStream(const FormatId& formatId, const std::vector<Property>& properties) {
    std::string out;
    putU16(out, 0xFFFE);
    putU16(out, 0);
    putU32(out, 0);
    out.append(16, '\0');
    putU32(out, 1);
    out.append(formatId.begin(), formatId.end());
    const std::size_t setStart = out.size() + 4;
    putU32(out, static_cast<std::uint32_t>(setStart));

    putU32(out, 0); // the set's size, known at the end
    putU32(out, static_cast<std::uint32_t>(properties.size()));
    std::size_t valueOffset = 8 + 8 * properties.size();
    for (const Property& property : properties) {
        putU32(out, property.id);
        putU32(out, static_cast<std::uint32_t>(valueOffset));
        valueOffset += property.value.size();
    }
    for (const Property& property : properties)
        out += property.value;
    patchU32(out, setStart, static_cast<std::uint32_t>(out.size() - setStart));
    return out;
}

} // namespace

std::string summaryInformation(std::u16string_view title, std::time_t created) {
    std::vector<Property> properties;
    properties.push_back(shortProperty(kCodePage, kTypeShort, kUtf16CodePage));
    if (!title.empty())
        properties.push_back(stringProperty(kTitle, title));
    properties.push_back(fileTimeProperty(kCreated, created));
    properties.push_back(stringProperty(kApplicationName, u"Zelnor"));
    return propertySetStream(kSummaryInformationId, properties);
}

std::string documentSummaryInformation() {
    return propertySetStream(kDocumentSummaryInformationId,
                             {shortProperty(kCodePage, kTypeShort, kUtf16CodePage),
                              shortProperty(kScaled, kTypeBool, 0),
                              shortProperty(kLinksDirty, kTypeBool, 0)});
}

} // namespace zelnor::workbook
