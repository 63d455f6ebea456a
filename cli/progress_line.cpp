#include "cli/progress_line.h"

#include "base/text.h"
#include "base/unicode.h"

#include <algorithm>
#include <vector>

namespace zelnor::cli {

namespace {

constexpr std::string_view kEllipsis = "...";

// One character of a UTF-8 text: where it starts, how many bytes and columns it takes.
struct Character {
    std::size_t start;
    std::size_t length;
    std::size_t columns;
};

bool isWide(char32_t c) {
    // The wide and full-width blocks of East Asian scripts, and the emoji that terminals draw wide.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::vector<Character> charactersOf(std::string_view text) {
    std::vector<Character> characters;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = base::utf8SequenceAt(text.substr(at), c);
        if (length == 0) {
            characters.push_back({at, 1, 1});
            ++at;
        } else {
            characters.push_back({at, length, isWide(c) ? 2u : 1u});
            at += length;
        }
    }
    return characters;
}

} // namespace

std::size_t columnsOf(std::string_view text) {
    std::size_t columns = 0;
    for (const auto& character : charactersOf(text))
        columns += character.columns;
    return columns;
}

namespace {

// A character of the subject as it is shown, and the columns of that form.
struct ShownCharacter {
    std::string text;
    std::size_t columns;
};

// A control character in a path would move the cursor off the one line that is rewritten.
std::vector<ShownCharacter> shownCharactersOf(std::string_view subject) {
    std::vector<ShownCharacter> shown;
    for (const auto& character : charactersOf(subject)) {
        const std::string_view bytes = subject.substr(character.start, character.length);
        std::string visible = base::visibleText(bytes);
        // An escape is ASCII, a column a character; kept whole, it is never cut in two.
        const std::size_t columns = visible == bytes ? character.columns : visible.size();
        shown.push_back({std::move(visible), columns});
    }
    return shown;
}

} // namespace

std::string progressLine(const base::RunProgress& progress, std::size_t columns) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "[" + std::string at -O3.
    std::string line = "[";
    line += base::text::withThousands(progress.item);
    if (progress.count > 0) {
        line += '/';
        line += base::text::withThousands(progress.count);
    }
    line += "] ";
    const auto prefix = charactersOf(line);
    const auto subject = shownCharactersOf(progress.subject);
    const std::size_t prefixColumns = prefix.size();
    std::size_t subjectColumns = 0;
    for (const auto& character : subject)
        subjectColumns += character.columns;

    const auto appendCharacters = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            line.append(subject[i].text);
    };
    if (prefixColumns + subjectColumns <= columns) {
        appendCharacters(0, subject.size());
        return line;
    }
    if (prefixColumns + kEllipsis.size() >= columns)
        return line.substr(0, std::min(line.size(), columns));

    // The subject's head and tail, the tail given the odd column, around the ellipsis.
    const std::size_t room = columns - prefixColumns - kEllipsis.size();
    const std::size_t tailRoom = (room + 1) / 2;
    std::size_t headEnd = 0;
    std::size_t headColumns = 0;
    for (std::size_t i = 0; i < subject.size() && headColumns + subject[i].columns <= room - tailRoom; ++i) {
        headColumns += subject[i].columns;
        headEnd = i + 1;
    }
    std::size_t tailStart = subject.size();
    std::size_t tailColumns = 0;
    while (tailStart > headEnd && headColumns + tailColumns + subject[tailStart - 1].columns <= room) {
        tailColumns += subject[tailStart - 1].columns;
        --tailStart;
    }
    appendCharacters(0, headEnd);
    line.append(kEllipsis);
    appendCharacters(tailStart, subject.size());
    return line;
}

} // namespace zelnor::cli
