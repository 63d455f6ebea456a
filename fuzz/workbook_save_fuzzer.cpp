// Arbitrary cell texts through the workbook engine's save, in both formats, read back by a reader of
// our own that knows only the cell records: every text must come back exactly, at its cell.
//
// The input is a list of cells, filled row by row across the six columns. Each cell starts with a
// byte: its low 6 bits are the length n (63: the length follows in two bytes), its high bit says
// whether the n characters follow as UTF-16LE code units (2n bytes) or as Latin-1 bytes, and bit 6
// that a byte r follows the length, the n characters being repeated 16 (r + 1) times: long texts,
// which the shared-string table must spread over several records, come from short inputs.
#include "base/run_error.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/workbook_reader.h"
#include "workbook/save_workbook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zelnor::fuzz::CellTexts;

constexpr int kColumns = 6;
constexpr std::size_t kMostCharacters = 20000;

ZELNOR_FUZZ_NOT_TRACED CellTexts cellsOf(const std::uint8_t* data, std::size_t size) {
    CellTexts cells;
    std::size_t total = 0;
    std::size_t at = 0;
    for (int index = 0; at < size; ++index) {
        const std::uint8_t head = data[at++];
        std::size_t length = head & 0x3F;
        if (length == 0x3F) {
            if (size - at < 2)
                break;
            length = data[at] | std::size_t{data[at + 1]} << 8;
            at += 2;
        }
        std::size_t repeats = 1;
        if (head & 0x40) {
            if (at == size)
                break;
            repeats = 16 * (std::size_t{data[at++]} + 1);
        }
        const bool wide = (head & 0x80) != 0;
        length = std::min(length, (size - at) / (wide ? 2 : 1));
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i) {
            const auto c =
                wide ? static_cast<char16_t>(data[at] | data[at + 1] << 8) : static_cast<char16_t>(data[at]);
            text += c;
            at += wide ? 2 : 1;
        }
        // A few long texts cross every record boundary of the shared-string table; more would only
        // slow each run down.
        const std::u16string pattern = text;
        while (--repeats > 0 && text.size() + pattern.size() <= zelnor::workbook::kMaxCellTextLength &&
               total + text.size() + pattern.size() <= kMostCharacters)
            text += pattern;
        total += text.size();
        cells[{1 + index / kColumns, 1 + index % kColumns}] = std::move(text);
    }
    return cells;
}

// What a workbook carries of a text: a lone surrogate (half of a pair cut at a slice) is written as
// U+FFFD in both formats, since XML cannot hold one and readers of an .xls refuse or drop it.
ZELNOR_FUZZ_NOT_TRACED std::u16string withoutLoneSurrogates(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else {
            out += (high || low) ? u'\uFFFD' : c;
        }
    }
    return out;
}

ZELNOR_FUZZ_NOT_TRACED void compare(const CellTexts& expected, const CellTexts& read, const char* format) {
    for (const auto& [cell, text] : expected) {
        const auto found = read.find(cell);
        const std::u16string wanted = withoutLoneSurrogates(text);
        if (wanted.empty()) {
            // An empty text leaves no text behind; a reader gives the empty text either way.
            ZELNOR_FUZZ_CHECK(found == read.end() || found->second.empty(), format);
            continue;
        }
        if (found == read.end() || found->second != wanted) {
            std::fprintf(stderr, "%s: cell (%d, %d) of %zu characters came back %s\n", format, cell.first,
                         cell.second, wanted.size(), found == read.end() ? "missing" : "changed");
            std::abort();
        }
    }
    for (const auto& [cell, text] : read)
        ZELNOR_FUZZ_CHECK(expected.count(cell) == 1, "no text cell appears that was not written");
}

ZELNOR_FUZZ_NOT_TRACED void checkRoundTrip(const CellTexts& cells, const std::filesystem::path& file,
                                           bool xml) {
    const std::string bytes = zelnor::fuzz::readFileOrDie(file);
    CellTexts read;
    try {
        read = xml ? zelnor::fuzz::readXlsxTexts(bytes) : zelnor::fuzz::readXlsTexts(bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.what());
        std::abort();
    }
    compare(cells, read, xml ? ".xlsx" : ".xls");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CellTexts cells = cellsOf(data, size);
    if (!cells.empty() && cells.rbegin()->first.first > 32767)
        return -1;
    const auto& scratch = zelnor::fuzz::scratchFolder();
    static const auto xls = scratch / "Cells.xls";
    static const auto xlsx = scratch / "Cells.xlsx";

    zelnor::workbook::Worksheet sheet;
    sheet.setWrapText((size & 1) != 0);
    for (const auto& [cell, text] : cells)
        sheet.setCellText(cell.first, cell.second, text);
    try {
        zelnor::workbook::saveWorkbook(sheet, xls.string());
        zelnor::workbook::saveWorkbook(sheet, xlsx.string());
    } catch (const zelnor::base::RunError& error) {
        std::fprintf(stderr, "a save failed: %s\n", error.message().c_str());
        std::abort();
    }
    checkRoundTrip(cells, xls, false);
    checkRoundTrip(cells, xlsx, true);
    return 0;
}
