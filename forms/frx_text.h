#pragma once
// Texts stored beside the form. The designer writes a caption or tool tip that does not fit a
// property line (one with line breaks, or a long one) into the binary file of the same name with the
// extension ".frx", and the property line names its place there instead of holding it:
//   $"NAME.frx":HHHH   the text at hex offset HHHH, after a 32-bit little-endian byte count;
//   "NAME.frx":HHHH    the text after a one-byte count, or after 0xFF and a 16-bit count.
#include "base/file_system.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelnor::forms {

// A .frx file holds pictures besides texts; one past this size is not read.
inline constexpr std::uint64_t kFrxFileLimit = 64ull * 1024 * 1024;
// No property text is longer than this; a larger count is no count of a text.
inline constexpr std::uint32_t kLongestFrxText = 65535;

struct FrxReference {
    std::string fileName; // as written, "frmAbout.frx"
    std::uint32_t offset = 0;
    std::string offsetText; // the hex digits as written, "0B8E"
    bool longCount = false; // the "$" form
};

// The reference that a property value holds (the text after "=", spaces around it allowed), if it
// holds one and nothing else.
std::optional<FrxReference> parseFrxReference(std::string_view value);

// Why `name` is no name of a .frx file in the form's own folder, as a reference would have it
// looked up ("its name holds a path separator" ...); empty when it is one.
std::string frxNameRefusal(std::string_view name);

// Whether the property `line` sets (the name before its first "=", spaces around it allowed) is
// one of the two texts whose .frx references are read as text: Caption and ToolTipText, in any
// letter case, as the scanners take them. Other properties refer to the file too (CaptionPicture,
// a picture's bytes), and what they refer to is no text.
bool setsStoredText(std::string_view line);

// Where a form's .frx files may come from, and what they must not be.
struct FrxBounds {
    // The folder whose tree a symbolic link may lead into; without it, the form's own folder.
    std::optional<base::FileIdentity> linksWithin;
    // The run's output: a .frx name that leads to it ends the run with base::outputIsAFrxFile(outputPath)
    // before the file is read, since the run would write over one of its inputs.
    std::optional<base::FileIdentity> output;
    std::string outputPath;
};

// The texts referred to by one form's property lines, read from the .frx files in its folder. The
// name is found as written or, failing that, with the letters' case ignored, as the platform that
// wrote the files ignores it. Only a name of the form's own folder is looked up (one holding a NUL,
// a separator or ".." is refused), relative to the folder, so the folder's path may have any
// length; only a regular file of at most 64 MB is read, and a symbolic link only where it leads
// inside the folder that `bounds` names. Each file is read once however many names lead to it, and
// the files of one form hold at most 128 MB in all.
class FrxTexts {
public:
    explicit FrxTexts(std::string formPath, FrxBounds bounds = {});

    // The text's bytes, in the form's code page, or nothing, with `problem` saying why ("no such
    // file can be read", "it is a FIFO", "the offset lies past the end of the file" ...). Throws
    // the error that FrxBounds::output names.
    std::optional<std::string> read(const FrxReference& reference, std::string& problem);

    // The one line of a warning about a reference that cannot be resolved.
    std::string warning(const FrxReference& reference, const std::string& problem) const;

    // The whole file that a reference naming `fileName` reads from, found as read() finds it.
    struct StoredFile {
        const std::string* contents = nullptr; // valid while this object lives; nothing when unread
        std::string name;                      // the name found in the folder, when read
        std::string problem;                   // why it is not read, when it is not
        bool exists = false;                   // whether the name (in any letter case) leads anywhere
    };
    StoredFile file(const std::string& fileName);

private:
    struct Lookup {
        const std::string* contents = nullptr; // an entry of m_contents
        std::string problem;
        std::string name;
        bool exists = false;
    };
    const Lookup& lookUp(const std::string& fileName);
    // The contents `name` of the form's folder leads to, or nothing, setting `problem` when the name
    // leads to a file that is refused; nothing and no problem when there is no such name.
    const std::string* contentsOf(const std::string& name, std::string& problem);

    std::string m_formPath;
    std::string m_folderPath;
    FrxBounds m_bounds;
    base::UniqueFd m_folder;
    bool m_folderOpened = false;
    std::map<std::string, Lookup> m_names;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> m_contents;
    std::uint64_t m_held = 0;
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

} // namespace zelnor::forms
