#pragma once
// Texts added to a .frx file: each appended after the bytes the file already holds, so that every
// offset a form refers to keeps leading to what it led to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::forms {

class FrxAppender {
public:
    // A copy of a .frx file that holds `existing` (empty for a file that is new).
    explicit FrxAppender(std::string existing = {});

    // Appends `text` (bytes in the form's code page) after a 32-bit little-endian count of them,
    // and gives the count's offset. Nothing, and `problem` saying why, when the text is longer
    // than a .frx text is read, or the file would grow past the size a .frx file is read up to;
    // the file is then as it was.
    std::optional<std::uint32_t> append(std::string_view text, std::string& problem);

    const std::string& bytes() const noexcept { return m_bytes; }
    // Whether any text was appended.
    bool appended() const noexcept { return m_bytes.size() != m_existingSize; }
    // The bytes the copy was made from.
    std::string_view existing() const noexcept { return std::string_view(m_bytes).substr(0, m_existingSize); }

private:
    std::string m_bytes;
    std::size_t m_existingSize = 0;
};

// The property value that refers to the text at `offset` of `fileName`, in the form that a 32-bit
// count precedes: $"NAME.frx":HHHH, at least four upper-case hex digits.
std::string frxReferenceValue(std::string_view fileName, std::uint32_t offset);

} // namespace zelnor::forms
