#pragma once
// Texts stored beside the form. The designer writes a caption or tool tip that does not fit a
// property line (one with line breaks, or a long one) into the binary file of the same name with the
// extension ".frx", and the property line names its place there instead of holding it:
//   $"NAME.frx":HHHH   the text at hex offset HHHH, after a 32-bit little-endian byte count;
//   "NAME.frx":HHHH    the text after a one-byte count, or after 0xFF and a 16-bit count.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::base {

struct FrxReference {
    std::string fileName; // as written, "frmAbout.frx"
    std::uint32_t offset = 0;
    std::string offsetText; // the hex digits as written, "0B8E"
    bool longCount = false; // the "$" form
};

// The reference that a property value holds (the text after "=", spaces around it allowed), if it
// holds one and nothing else.
std::optional<FrxReference> parseFrxReference(std::string_view value);

// The texts referred to by one form's property lines, read from the .frx files in its folder (each
// read once). The name is found as written or, failing that, with the letters' case ignored, as the
// platform that wrote the files ignores it.
class FrxTexts {
public:
    explicit FrxTexts(std::string formPath);

    // The text's bytes, in the form's code page, or nothing, with `problem` saying why ("no such
    // file", "the offset lies past the end of the file" ...).
    std::optional<std::string> read(const FrxReference& reference, std::string& problem);

    // The one line of a warning about a reference that cannot be resolved.
    std::string warning(const FrxReference& reference, const std::string& problem) const;

private:
    const std::optional<std::string>& contentsOf(const std::string& fileName);

    std::string m_formPath;
    std::string m_folder;
    std::map<std::string, std::optional<std::string>> m_files;
};

// The line breaks of a text (CR LF, a lone CR or a lone LF) each replaced by `replacement`.
template <class Char>
std::basic_string<Char> replaceLineBreaks(std::basic_string_view<Char> text,
                                          std::basic_string_view<Char> replacement) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == Char('\n'))
                ++i;
            out += replacement;
        } else if (text[i] == Char('\n')) {
            out += replacement;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace zelnor::base
