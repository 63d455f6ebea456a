/*
 * Grows a .frx file's contents in memory and writes the property value for each added text, from
 * the offset that append returns.
 */
#include "forms/frx_writer.h"

#include "forms/frx_text.h"

#include <array>
#include <cstdio>
#include <utility>

namespace zelnor::forms {

// m_bytes is declared first, so its size is read after the move.
FrxAppender::FrxAppender(std::string existing)
    : m_bytes(std::move(existing)), m_existingSize(m_bytes.size()) {}

std::optional<std::uint32_t> FrxAppender::append(std::string_view text, std::string& problem) {
    if (text.size() > kLongestFrxText) {
        problem = "its " + std::to_string(text.size()) + " bytes are more than the " +
                  std::to_string(kLongestFrxText) + " of the longest text a .frx file holds";
        return std::nullopt;
    }
    // Checked before anything is written, so a refusal leaves m_bytes untouched; the limit also
    // keeps the offset within 32 bits.
    if (m_bytes.size() + 4 + text.size() > kFrxFileLimit) {
        problem = "the .frx file would grow past " + std::to_string(kFrxFileLimit / (1024 * 1024)) + " MB";
        return std::nullopt;
    }
    const auto offset = static_cast<std::uint32_t>(m_bytes.size());
    const auto count = static_cast<std::uint32_t>(text.size());
    // Low byte first: a count of 300 (0x012C) becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes += static_cast<char>((count >> shift) & 0xFF);
    m_bytes.append(text);
    return offset;
}

std::string frxReferenceValue(std::string_view fileName, std::uint32_t offset) {
    std::array<char, 16> digits{};
    // Pads but never cuts: 0xB8E gives 0B8E, 0x12345 gives 12345.
    std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(offset));
    return "$\"" + std::string(fileName) + "\":" + digits.data();
}

} // namespace zelnor::forms
