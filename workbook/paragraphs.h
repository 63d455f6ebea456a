#pragma once
// The paragraphs of a cell's text, as readers lay a wrapped cell out: each line feed, carriage
// return or carriage return and line feed ends one, and a text ending in one ends in an empty
// paragraph.
#include <string_view>

namespace zelnor::workbook {

// Calls visit(paragraph) for each paragraph of `text` in order, the line ends left out; at least
// once, for the empty text too.
template <typename Visit> void forEachParagraph(std::u16string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (true) {
        const auto end = text.find_first_of(u"\r\n", start);
        visit(text.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos)
            return;
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
}

} // namespace zelnor::workbook
