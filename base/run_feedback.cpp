#include "base/run_feedback.h"

namespace zelnor::base {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string shownStatus(std::string_view text) {
    // Counts characters by their first bytes; the cut falls before the first byte of a character,
    // so no character is split.
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (continuesCharacter(text[at]))
            continue;
        if (characters == kShownStatusCharacters - 1)
            cut = at;
        if (++characters > kShownStatusCharacters)
            return std::string(text.substr(0, cut)) + std::string(kEllipsis);
    }
    return std::string(text);
}

} // namespace zelnor::base
