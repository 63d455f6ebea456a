/*
 * Finishes folder paths and cuts names at a NUL, each returned as a new string.
 */
#include "listing/file_names.h"

#include "base/text.h"

namespace zelnor::listing {

namespace text = base::text;

std::string CheckBS(std::string_view s) {
    std::string result(s);
    if (text::lastCharacters(s, 1) != std::string_view(&kFolderSeparator, 1))
        result += kFolderSeparator;
    return result;
}

std::string GetName(std::string_view s) {
    // Counted from one, zero for none: "ab" before a NUL gives 3, so two characters stay.
    const auto nul = text::positionOf(s, std::string_view("\0", 1));
    if (nul == 0)
        return std::string(s);
    return std::string(text::firstCharacters(s, nul - 1));
}

} // namespace zelnor::listing
