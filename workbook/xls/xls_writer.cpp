// Excel 97-2003 workbooks: a BIFF8 workbook stream (the globals, then one worksheet) inside a
// compound file, beside the two streams of document properties.
#include "workbook/xls/xls_writer.h"

#include "base/unicode.h"
#include "workbook/creation_time.h"
#include "workbook/page_setup.h"
#include "workbook/xls/biff_records.h"
#include "workbook/xls/compound_file.h"
#include "workbook/xls/property_sets.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zelnor::workbook {

namespace {

using biff::RecordId;
using biff::RecordStream;

// The worksheet keeps within what BIFF8 holds: 256 columns, cells of at most 32,767 characters
// (SST string lengths are 16-bit).
static_assert(kMaxColumns <= 256 && kMaxCellTextLength <= 32767);
// Excel keeps at most 1,026 manual horizontal breaks; past them readers paginate on their own, which
// falls in the same places since every row height is explicit.
constexpr std::size_t kMaxPageBreaks = 1026;
// ROW records and their cells come in blocks of 32 rows, each closed by a DBCELL record.
constexpr std::int32_t kRowsPerBlock = 32;

// The cell formats (XF indexes) after the 15 style XFs every workbook begins with.
constexpr std::uint16_t kStyleXfCount = 15;
constexpr std::uint16_t kXfNormal = 15;
constexpr std::uint16_t kXfWrapped = 16;
constexpr std::uint16_t kXfBold = 17;
constexpr std::uint16_t kXfBoldWrapped = 18;
// FONT records are numbered 0, 1, 2, 3, 5, 6 ...: index 4 does not exist, so the fifth record,
// the bold font, is font 5.
constexpr std::uint16_t kFontRegular = 0;
constexpr std::uint16_t kFontBold = 5;

constexpr std::uint16_t kTwipsPerPoint = 20;
// Row heights lie between 2 twips and Excel's largest, 409.5 pt.
constexpr std::uint16_t kMinRowTwips = 2;
constexpr std::uint16_t kMaxRowTwips = 8190;

// Calibri 11 pt, the default font, has digits 7 pixels wide, and Excel adds 5 pixels of padding
// to every column; stored widths count 1/256 of a digit including that padding.
constexpr double kDigitPixels = 7.0;
constexpr double kColumnPaddingPixels = 5.0;

std::uint16_t storedColumnWidth(double characters) {
    // Below one character the padding shrinks with the width.
    const double pixels = characters < 1.0
                              ? std::floor(characters * (kDigitPixels + kColumnPaddingPixels) + 0.5)
                              : std::floor(characters * kDigitPixels + 0.5) + kColumnPaddingPixels;
    return static_cast<std::uint16_t>(std::floor(pixels * 256.0 / kDigitPixels));
}

std::uint16_t rowTwips(double points) {
    const double twips = std::round(points * kTwipsPerPoint);
    return static_cast<std::uint16_t>(std::clamp(twips, double{kMinRowTwips}, double{kMaxRowTwips}));
}

struct Cell {
    std::uint16_t column; // from 0
    bool text;
    std::uint32_t stringIndex;
    double number;
};

struct SheetRow {
    std::vector<Cell> cells;
};

void writeBof(RecordStream& out, std::uint16_t substream) {
    out.begin(RecordId::Bof);
    out.u16(0x0600); // BIFF8
    out.u16(substream);
    out.u16(0x0DBB);     // build
    out.u16(0x07CC);     // year
    out.u32(0x00000001); // written on Windows
    out.u32(0x00000006); // lowest BIFF version able to read it
    out.end();
}

void writeFont(RecordStream& out, bool bold) {
    out.begin(RecordId::Font);
    out.u16(static_cast<std::uint16_t>(std::lround(page_setup::kDefaultFontPoints * kTwipsPerPoint)));
    // A bold font says so twice: in bit 0 of its options and by its weight.
    out.u16(bold ? 0x0001 : 0x0000);
    out.u16(0x7FFF); // the window text colour
    out.u16(bold ? 700 : 400);
    out.u16(0); // neither superscript nor subscript
    out.u8(0);  // no underline
    out.u8(2);  // family: Swiss (sans serif)
    out.u8(0);  // ANSI character set
    out.u8(0);
    std::u16string name;
    for (const char* c = page_setup::kDefaultFontName; *c; ++c)
        name.push_back(static_cast<char16_t>(*c));
    out.shortString(name);
    out.end();
}

// Alignment byte: bottom-aligned, with bit 3 for wrapped text.
constexpr std::uint8_t kAlignBottom = 0x20;
constexpr std::uint8_t kAlignWrap = 0x08;
// A cell XF's "used attributes" bits mark what differs from its style: font and alignment.
constexpr std::uint8_t kUsesFont = 0x08;
constexpr std::uint8_t kUsesAlignment = 0x10;

void writeXf(RecordStream& out, std::uint16_t font, bool style, std::uint8_t alignment, std::uint8_t used) {
    out.begin(RecordId::Xf);
    out.u16(font);
    out.u16(0); // number format "General"
    // Locked; a style XF has the style bit and no parent (0xFFF), a cell XF the Normal style (0).
    out.u16(style ? 0xFFF5 : 0x0001);
    out.u8(alignment);
    out.u8(0); // no rotation
    out.u8(0); // no indent, no shrinking, reading order by context
    out.u8(used);
    out.u32(0); // no borders
    out.u32(0);
    out.u16(0x20C0); // pattern colours: the defaults 64 and 65
    out.end();
}

// The print area is the built-in name Print_Area of the sheet, a 3-D reference to its used range.
// Such a reference goes through the workbook's one EXTERNSHEET entry, which points at the
// workbook itself through a SUPBOOK record.
void writePrintArea(RecordStream& out, const Worksheet& sheet) {
    const std::int32_t lastRow = sheet.lastRow();
    const std::int32_t lastColumn = sheet.lastColumn();
    if (lastRow == 0 || lastColumn == 0)
        return;
    out.begin(RecordId::SupBook);
    out.u16(1);      // sheets in the workbook
    out.u16(0x0401); // this workbook
    out.end();
    out.begin(RecordId::ExternSheet);
    out.u16(1); // one entry: supporting book 0, sheets 0 to 0
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.end();

    constexpr std::uint8_t kBuiltInPrintArea = 0x06;
    constexpr std::uint8_t kArea3d = 0x3B;
    constexpr std::uint16_t kFormulaBytes = 11;
    out.begin(RecordId::Name);
    out.u16(0x0020); // built-in name
    out.u8(0);       // no keyboard shortcut
    out.u8(1);       // name length: one built-in code
    out.u16(kFormulaBytes);
    out.u16(0);
    out.u16(1); // local to the first sheet (counted from 1)
    out.u32(0); // no menu, description, help or status texts
    out.u8(0);  // the name's characters, compressed
    out.u8(kBuiltInPrintArea);
    out.u8(kArea3d);
    out.u16(0); // EXTERNSHEET entry
    out.u16(0); // first and last row, from 0
    out.u16(static_cast<std::uint16_t>(lastRow - 1));
    out.u16(0); // first and last column, absolute references
    out.u16(static_cast<std::uint16_t>(lastColumn - 1));
    out.end();
}

void writeGlobals(RecordStream& out, const Worksheet& sheet, const biff::SharedStrings& strings,
                  std::size_t& sheetOffsetAt) {
    writeBof(out, 0x0005);
    out.begin(RecordId::CodePage);
    out.u16(1200); // UTF-16
    out.end();
    out.begin(RecordId::Window1);
    out.u16(360);    // left, in twips
    out.u16(270);    // top
    out.u16(14940);  // width
    out.u16(9150);   // height
    out.u16(0x0038); // horizontal and vertical scroll bars, sheet tabs
    out.u16(0);      // the selected sheet
    out.u16(0);      // the first tab shown
    out.u16(1);      // one sheet selected
    out.u16(600);    // tab bar width in 1/1000 of the window
    out.end();
    out.begin(RecordId::DateMode);
    out.u16(0); // dates count from 1900
    out.end();

    for (int i = 0; i < 4; ++i)
        writeFont(out, false);
    writeFont(out, true);

    writeXf(out, kFontRegular, true, kAlignBottom, 0x00);
    for (std::uint16_t i = 1; i < kStyleXfCount; ++i)
        writeXf(out, kFontRegular, true, kAlignBottom, 0xF4);
    writeXf(out, kFontRegular, false, kAlignBottom, 0x00);
    writeXf(out, kFontRegular, false, kAlignBottom | kAlignWrap, kUsesAlignment);
    writeXf(out, kFontBold, false, kAlignBottom, kUsesFont);
    writeXf(out, kFontBold, false, kAlignBottom | kAlignWrap, kUsesFont | kUsesAlignment);

    out.begin(RecordId::Style);
    out.u16(0x8000); // built-in style on XF 0
    out.u8(0);       // "Normal"
    out.u8(0xFF);
    out.end();

    out.begin(RecordId::BoundSheet);
    sheetOffsetAt = out.position();
    out.u32(0);
    out.u8(0); // visible
    out.u8(0); // worksheet
    out.shortString(u"Sheet1");
    out.end();

    writePrintArea(out, sheet);
    strings.write(out);
    out.record(RecordId::Eof);
}

void writeU16Record(RecordStream& out, RecordId id, std::uint16_t value) {
    out.begin(id);
    out.u16(value);
    out.end();
}

void writeF64Record(RecordStream& out, RecordId id, double value) {
    out.begin(id);
    out.f64(value);
    out.end();
}

void writePageSetup(RecordStream& out, const Worksheet& sheet) {
    const std::vector<std::int32_t> breaks = sheet.pageBreakRows();
    const std::size_t breakCount = std::min(breaks.size(), kMaxPageBreaks);
    if (breakCount > 0) {
        out.begin(RecordId::HorizontalPageBreaks);
        out.u16(static_cast<std::uint16_t>(breakCount));
        for (std::size_t i = 0; i < breakCount; ++i) {
            out.u16(static_cast<std::uint16_t>(breaks[i] - 1)); // the row below the break, from 0
            out.u16(0);                                         // across every column
            out.u16(kMaxColumns - 1);
        }
        out.end();
    }
    // HEADER and FOOTER holding an empty text: some readers take records without data for no
    // header at all and print one of their own.
    for (const RecordId id : {RecordId::Header, RecordId::Footer}) {
        out.begin(id);
        out.u16(0); // no characters
        out.u8(0);  // compressed
        out.end();
    }
    writeU16Record(out, RecordId::HCenter, 0);
    writeU16Record(out, RecordId::VCenter, 0);
    writeF64Record(out, RecordId::LeftMargin, page_setup::kLeftMarginInches);
    writeF64Record(out, RecordId::RightMargin, page_setup::kRightMarginInches);
    writeF64Record(out, RecordId::TopMargin, page_setup::kTopMarginInches);
    writeF64Record(out, RecordId::BottomMargin, page_setup::kBottomMarginInches);

    out.begin(RecordId::Setup);
    out.u16(9); // A4
    out.u16(page_setup::kScalePercent);
    out.u16(1); // first page number
    out.u16(1); // fitted to 1 page wide and as many tall as needed (0), with bit 8 of WSBOOL
    out.u16(0);
    // Bit 1 portrait. Bit 2 (no printer settings) and bit 6 (no orientation) stay clear, or readers
    // ignore paper, scale and orientation.
    out.u16(sheet.orientation() == page_setup::Orientation::Portrait ? 0x0002 : 0x0000);
    out.u16(600); // print resolution
    out.u16(600);
    out.f64(page_setup::kHeaderMarginInches);
    out.f64(page_setup::kFooterMarginInches);
    out.u16(1); // copies
    out.end();
}

void writeColumns(RecordStream& out, const Worksheet& sheet, std::size_t& defColWidthAt) {
    defColWidthAt = out.position();
    // The default width in characters without padding: 8 for a shown width of 8.43.
    writeU16Record(out, RecordId::DefColWidth, 8);

    // Wrapped text covers whole columns, so then every column gets a COLINFO with the wrapped
    // format; otherwise only the columns whose width was set.
    struct ColumnInfo {
        std::uint16_t width;
        bool userSet;
        bool operator==(const ColumnInfo&) const = default;
    };
    std::vector<std::optional<ColumnInfo>> columns(kMaxColumns);
    for (std::int32_t column = 1; column <= kMaxColumns; ++column) {
        if (sheet.hasColumnWidth(column))
            columns[column - 1] = ColumnInfo{storedColumnWidth(sheet.columnWidth(column)), true};
        else if (sheet.wrapText())
            columns[column - 1] = ColumnInfo{storedColumnWidth(page_setup::kDefaultColumnWidth), false};
    }
    const std::uint16_t format = sheet.wrapText() ? kXfWrapped : kXfNormal;
    for (std::size_t first = 0; first < columns.size();) {
        std::size_t last = first;
        if (!columns[first]) {
            ++first;
            continue;
        }
        while (last + 1 < columns.size() && columns[last + 1] == columns[first])
            ++last;
        const ColumnInfo& info = *columns[first];
        out.begin(RecordId::ColInfo);
        out.u16(static_cast<std::uint16_t>(first));
        out.u16(static_cast<std::uint16_t>(last));
        out.u16(info.width);
        out.u16(format);
        // Bit 0 hidden (a width of 0), bit 1 width set by the user.
        out.u16(static_cast<std::uint16_t>((info.width == 0 ? 0x0001 : 0) | (info.userSet ? 0x0002 : 0)));
        out.u16(0);
        out.end();
        first = last + 1;
    }
}

void writeCells(RecordStream& out, const Worksheet& sheet, const std::vector<SheetRow>& rows,
                std::vector<std::uint32_t>& dbCellPositions) {
    const std::int32_t rowCount = static_cast<std::int32_t>(rows.size());
    for (std::int32_t blockStart = 0; blockStart < rowCount; blockStart += kRowsPerBlock) {
        const std::int32_t blockEnd = std::min(blockStart + kRowsPerBlock, rowCount);
        const std::size_t firstRowAt = out.position();
        for (std::int32_t row = blockStart; row < blockEnd; ++row) {
            const SheetRow& sheetRow = rows[static_cast<std::size_t>(row)];
            const bool bold = sheet.rowBold(row + 1);
            out.begin(RecordId::Row);
            out.u16(static_cast<std::uint16_t>(row));
            out.u16(sheetRow.cells.empty() ? 0 : sheetRow.cells.front().column);
            out.u16(sheetRow.cells.empty() ? 0
                                           : static_cast<std::uint16_t>(sheetRow.cells.back().column + 1));
            out.u16(rowTwips(sheet.rowHeightPoints(row + 1)));
            out.u16(0);
            out.u16(0);
            // Bit 6: the height was set, not taken from the font. Bit 7: the row has a format, whose
            // XF follows from bit 16. Bit 8 is always set.
            std::uint32_t flags = 0x0100 | 0x0040;
            if (bold)
                flags |= 0x0080 | (std::uint32_t{sheet.wrapText() ? kXfBoldWrapped : kXfBold} << 16);
            out.u32(flags);
            out.end();
        }
        // DBCELL lets readers find each row's first cell: the first offset counts from the end of the
        // block's first ROW record, the others from the previous row's first cell.
        std::vector<std::uint16_t> cellOffsets;
        std::size_t previousAt = firstRowAt + 4 + 16;
        for (std::int32_t row = blockStart; row < blockEnd; ++row) {
            const SheetRow& sheetRow = rows[static_cast<std::size_t>(row)];
            cellOffsets.push_back(static_cast<std::uint16_t>(out.position() - previousAt));
            previousAt = out.position();
            const bool bold = sheet.rowBold(row + 1);
            const std::uint16_t format = bold ? (sheet.wrapText() ? kXfBoldWrapped : kXfBold)
                                              : (sheet.wrapText() ? kXfWrapped : kXfNormal);
            for (const Cell& cell : sheetRow.cells) {
                out.begin(cell.text ? RecordId::LabelSst : RecordId::Number);
                out.u16(static_cast<std::uint16_t>(row));
                out.u16(cell.column);
                out.u16(format);
                if (cell.text)
                    out.u32(cell.stringIndex);
                else
                    out.f64(cell.number);
                out.end();
            }
        }
        dbCellPositions.push_back(static_cast<std::uint32_t>(out.position()));
        out.begin(RecordId::DbCell);
        out.u32(static_cast<std::uint32_t>(out.recordStart() - firstRowAt));
        for (const std::uint16_t offset : cellOffsets)
            out.u16(offset);
        out.end();
    }
}

void writeWorksheet(RecordStream& out, const Worksheet& sheet, const std::vector<SheetRow>& rows,
                    std::int32_t lastColumn) {
    writeBof(out, 0x0010);

    // INDEX comes first but points forward, so its place is kept and filled in at the end.
    const std::size_t blockCount = (rows.size() + kRowsPerBlock - 1) / kRowsPerBlock;
    const std::size_t indexAt = out.position();
    out.begin(RecordId::Index);
    out.zeros(16 + 4 * blockCount);
    out.end();

    writeU16Record(out, RecordId::PrintHeaders, 0);
    writeU16Record(out, RecordId::PrintGridLines, 0);
    writeU16Record(out, RecordId::GridSet, 1);
    out.begin(RecordId::Guts);
    out.zeros(8);
    out.end();
    out.begin(RecordId::DefaultRowHeight);
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(page_setup::kLinePoints * kTwipsPerPoint));
    out.end();
    // Bit 8: fit to page, as SETUP says (readers shrink only a sheet wider than the page).
    writeU16Record(out, RecordId::WsBool, 0x05C1);

    writePageSetup(out, sheet);

    std::size_t defColWidthAt = 0;
    writeColumns(out, sheet, defColWidthAt);

    std::uint16_t firstColumn = kMaxColumns;
    for (const SheetRow& row : rows)
        if (!row.cells.empty())
            firstColumn = std::min(firstColumn, row.cells.front().column);
    out.begin(RecordId::Dimensions);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(rows.size())); // one past the last row
    out.u16(firstColumn == kMaxColumns ? 0 : firstColumn);
    out.u16(static_cast<std::uint16_t>(lastColumn)); // one past the last column
    out.u16(0);
    out.end();

    std::vector<std::uint32_t> dbCellPositions;
    writeCells(out, sheet, rows, dbCellPositions);

    out.begin(RecordId::Window2);
    // Grid lines, headings, zeros, default grid colour, outline symbols, selected, shown.
    out.u16(0x06B6);
    out.u16(0);  // top row shown
    out.u16(0);  // left column shown
    out.u16(64); // grid line colour
    out.zeros(10);
    out.end();
    out.record(RecordId::Eof);

    std::size_t at = indexAt + 4;
    out.patchU32(at + 4, 0);
    out.patchU32(at + 8, static_cast<std::uint32_t>(rows.size()));
    out.patchU32(at + 12, static_cast<std::uint32_t>(defColWidthAt));
    at += 16;
    for (const std::uint32_t position : dbCellPositions) {
        out.patchU32(at, position);
        at += 4;
    }
}

} // namespace

void writeXls(const Worksheet& sheet, const std::string& path) {
    const std::int32_t lastRow = sheet.lastRow();
    const std::int32_t lastColumn = sheet.lastColumn();
    // A text's key is its cell, from which the string table reads it back. A text cut in 16-bit
    // units may hold half a surrogate pair, which some readers refuse the whole workbook for: it is
    // stored as U+FFFD, as the Office Open XML writer stores it.
    biff::SharedStrings strings([&sheet](std::uint32_t key) {
        CellValue value = sheet.cellValue(static_cast<std::int32_t>(key / kMaxColumns) + 1,
                                          static_cast<std::int32_t>(key % kMaxColumns) + 1);
        auto text = std::get<std::u16string>(std::move(value));
        base::replaceLoneSurrogates(text);
        return text;
    });
    std::size_t cellCount = 0;
    std::vector<SheetRow> rows(static_cast<std::size_t>(std::max(lastRow, 0)));
    for (std::int32_t row = 1; row <= lastRow; ++row) {
        SheetRow& sheetRow = rows[static_cast<std::size_t>(row - 1)];
        for (std::int32_t column = 1; column <= lastColumn; ++column) {
            const CellValue value = sheet.cellValue(row, column);
            const auto cellColumn = static_cast<std::uint16_t>(column - 1);
            if (const auto* text = std::get_if<std::u16string>(&value)) {
                // An empty text leaves the cell empty, as the spreadsheet program does.
                if (text->empty())
                    continue;
                const auto key = static_cast<std::uint32_t>((row - 1) * kMaxColumns + (column - 1));
                std::uint32_t index = 0;
                if (base::holdsLoneSurrogate(*text)) {
                    std::u16string replaced = *text;
                    base::replaceLoneSurrogates(replaced);
                    index = strings.add(replaced, key);
                } else {
                    index = strings.add(*text, key);
                }
                sheetRow.cells.push_back({cellColumn, true, index, 0.0});
            } else if (const auto* number = std::get_if<double>(&value)) {
                sheetRow.cells.push_back({cellColumn, false, 0, *number});
            }
        }
    }

    for (const SheetRow& sheetRow : rows)
        cellCount += sheetRow.cells.size();

    RecordStream out;
    // Reserved once, so that a large sheet's stream is not copied while it grows.
    constexpr std::size_t kFixedRecordBytes = 16 * 1024;
    out.reserve(kFixedRecordBytes + strings.estimatedSize() + 18 * cellCount + 20 * rows.size() +
                (4 + 4 + 2 * kRowsPerBlock + 4) * (rows.size() / kRowsPerBlock + 1));
    std::size_t sheetOffsetAt = 0;
    writeGlobals(out, sheet, strings, sheetOffsetAt);
    out.patchU32(sheetOffsetAt, static_cast<std::uint32_t>(out.position()));
    writeWorksheet(out, sheet, rows, lastColumn);

    const std::string summary = summaryInformation(sheet.title(), creationTime());
    const std::string documentSummary = documentSummaryInformation();
    const CompoundStream streams[] = {{u"Workbook", out.bytes()},
                                      {kSummaryInformationStream, summary},
                                      {kDocumentSummaryInformationStream, documentSummary}};
    writeCompoundFile(path, streams);
}

} // namespace zelnor::workbook
