// Office Open XML workbooks through libxlsxwriter.
#include "workbook/xlsx/xlsx_writer.h"

#include "base/run_error.h"
#include "base/unicode.h"
#include "workbook/creation_time.h"
#include "workbook/page_setup.h"
#include "workbook/xlsx/xlsx_check.h"
#include "workbook/xlsx/zip_part_rewriter.h"
#include "workbook/xlsx/zip_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>
#include <xlsxwriter.h>

namespace zelnor::workbook {

namespace {

// The paper size code of A4 in the page setup of both file formats.
constexpr std::uint8_t kPaperA4 = 9;

[[noreturn]] void throwWriteError(std::string_view what, lxw_error error) {
    std::string reason(what);
    reason += ": ";
    reason += lxw_strerror(error);
    throw base::saveError(reason);
}

// libxlsxwriter gives nothing but a null pointer when it cannot make an object; when the system
// set errno on the way (a temporary file it could not create), that is the reason.
[[noreturn]] void throwCreateError(std::string_view what, int systemError) {
    if (systemError == 0)
        throwWriteError(what, LXW_ERROR_MEMORY_MALLOC_FAILED);
    std::string reason(what);
    reason += ": ";
    reason += base::fileError(systemError, true).description();
    throw base::saveError(reason);
}

void check(lxw_error error, std::string_view what) {
    if (error != LXW_NO_ERROR)
        throwWriteError(what, error);
}

// An unfinished workbook is freed without being written.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const noexcept { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

struct Formats {
    lxw_format* wrap = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* boldWrap = nullptr;

    lxw_format* forRow(bool bold, bool wrapText) const {
        if (bold)
            return wrapText ? boldWrap : this->bold;
        return wrapText ? wrap : nullptr;
    }
};

lxw_format* addFormat(lxw_workbook* workbook, bool bold, bool wrap) {
    lxw_format* format = workbook_add_format(workbook);
    if (format == nullptr)
        throwCreateError("format", 0);
    format_set_font_name(format, page_setup::kDefaultFontName);
    format_set_font_size(format, page_setup::kDefaultFontPoints);
    if (bold)
        format_set_bold(format); // weight 700
    if (wrap)
        format_set_text_wrap(format);
    return format;
}

void writePageSetup(const Worksheet& sheet, lxw_worksheet* worksheet) {
    worksheet_set_paper(worksheet, kPaperA4);
    if (sheet.orientation() == page_setup::Orientation::Landscape)
        worksheet_set_landscape(worksheet);
    else
        worksheet_set_portrait(worksheet);
    worksheet_set_margins(worksheet, page_setup::kLeftMarginInches, page_setup::kRightMarginInches,
                          page_setup::kTopMarginInches, page_setup::kBottomMarginInches);
    // An explicit empty header and footer, so that no reader prints one of its own.
    lxw_header_footer_options header{};
    header.margin = page_setup::kHeaderMarginInches;
    lxw_header_footer_options footer{};
    footer.margin = page_setup::kFooterMarginInches;
    check(worksheet_set_header_opt(worksheet, "", &header), "header");
    check(worksheet_set_footer_opt(worksheet, "", &footer), "footer");
    // A fixed scale rather than fit-to-width: readers work a fitted scale out from their own idea
    // of the column widths (gnumeric's is 5.6 % narrower than LibreOffice's), and would print the
    // pages at a scale other than the one the engine made the breaks for.
    worksheet_set_print_scale(worksheet, static_cast<std::uint16_t>(sheet.fixedScalePercent()));
    // Text that spills past the last column with wrapping off never makes a page of its own.
    if (sheet.lastRow() > 0 && sheet.lastColumn() > 0)
        check(worksheet_print_area(worksheet, 0, 0, static_cast<lxw_row_t>(sheet.lastRow() - 1),
                                   static_cast<lxw_col_t>(sheet.lastColumn() - 1)),
              "print area");
}

// libxlsxwriter leaves out the height of a row whose height equals its 15 pt default, and readers
// then size such a row to its text by their own measure. Handing it the next double above the
// height still writes the same figure (it prints 16 significant digits) but marks it as the row's
// own, so that every row keeps the height the engine paginated with.
double heightToWrite(double points) {
    return points == LXW_DEF_ROW_HEIGHT ? std::nextafter(points, 2 * points) : points;
}

void writeColumns(const Worksheet& sheet, lxw_worksheet* worksheet, const Formats& formats) {
    lxw_format* columnFormat = sheet.wrapText() ? formats.wrap : nullptr;
    const auto lastColumn = sheet.lastColumn();
    for (std::int32_t column = 1; column <= lastColumn; ++column) {
        if (!sheet.hasColumnWidth(column) && columnFormat == nullptr)
            continue;
        const auto index = static_cast<lxw_col_t>(column - 1);
        check(worksheet_set_column(worksheet, index, index, sheet.columnWidth(column), columnFormat),
              "column");
    }
    // gnumeric prints the columns right of the print area too, up to the last one, as pages of their
    // own (blank, or holding the text that spills out of the last column). Hidden, they print on no
    // page; every other reader keeps to the print area and prints the same pages as before.
    constexpr lxw_col_t kLastColumnIndex = LXW_COL_MAX - 1;
    if (lastColumn > 0 && static_cast<lxw_col_t>(lastColumn) <= kLastColumnIndex) {
        lxw_row_col_options hidden{};
        hidden.hidden = LXW_TRUE;
        check(worksheet_set_column_opt(worksheet, static_cast<lxw_col_t>(lastColumn), kLastColumnIndex, 0,
                                       nullptr, &hidden),
              "hidden columns");
    }
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Office Open XML text carries characters XML cannot hold as "_xHHHH_" (libxlsxwriter writes the
// control characters that way itself). So an underscore that begins "_xHHHH" literally is written
// as "_x005F_", or readers would take it, with what follows (a literal "_" or the escape
// libxlsxwriter makes of a control character), for the character it names. U+FFFE and U+FFFF,
// which no XML file may contain, and U+0000, which would end libxlsxwriter's C string, travel in
// that form too.
std::u16string escapedForXml(const std::u16string& text) {
    std::u16string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\uFFFE' || c == u'\uFFFF' || c == u'\0') {
            escaped += c == u'\uFFFE' ? u"_xFFFE_" : c == u'\uFFFF' ? u"_xFFFF_" : u"_x0000_";
        } else if (c == u'_' && i + 5 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
                   isHexDigit(text[i + 2]) && isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) &&
                   isHexDigit(text[i + 5])) {
            escaped += u"_x005F_";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// libxlsxwriter refuses a text of more than 32,767 characters (UTF-8 code points), counted in the
// escaped form handed to it, which escapedForXml can make up to seven times as long as the text;
// the engine's own limit holds for the text itself.
bool pastTheLibraryLimit(const std::string& utf8) {
    constexpr std::size_t kLibraryTextLimit = 32767;
    return utf8.size() > kLibraryTextLimit && lxw_utf8_strlen(utf8.c_str()) > kLibraryTextLimit;
}

// The <t> element libxlsxwriter writes for the inline string `utf8`: "&", "<" and ">" as entities,
// the control characters XML cannot hold as "_xHHHH_" (tab and line feed stay), and
// xml:space="preserve" when it begins or ends with white space.
std::string inlineTextElement(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 4);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&') {
            text += "&amp;";
        } else if (c == '<') {
            text += "&lt;";
        } else if (c == '>') {
            text += "&gt;";
        } else if (byte < 0x20 && c != '\t' && c != '\n') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "_x%04X_", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    // The other white space characters are escapes by now.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    const bool preserve = !text.empty() && (space(text.front()) || space(text.back()));
    return (preserve ? "<t xml:space=\"preserve\">" : "<t>") + text + "</t>";
}

// The texts within the engine's limit whose escaped form is past libxlsxwriter's. Each goes through
// libxlsxwriter as a placeholder, which is replaced in the worksheet part once the file is written.
// A placeholder is U+FFFF, the text's number and U+FFFF: no text can hold one, since escapedForXml
// writes every U+FFFF of a text as "_xFFFF_". libxlsxwriter writes the rows in order, so the
// placeholders stand in the part in the order they were handed out.
class LongTexts : public PartFilter {
public:
    bool empty() const noexcept { return m_elements.empty(); }

    // The placeholder to write in place of the escaped text `utf8`.
    std::string placeholderFor(std::string_view utf8) {
        m_elements.push_back(inlineTextElement(utf8));
        if (m_elements.size() == 1)
            m_written = writtenPlaceholder(0);
        return placeholder(m_elements.size() - 1);
    }

    std::string add(std::string_view bytes) override {
        m_pending += bytes;
        std::string content;
        while (m_next < m_elements.size()) {
            const std::size_t at = m_pending.find(m_written);
            if (at == std::string::npos)
                break;
            content.append(m_pending, 0, at);
            content += m_elements[m_next];
            m_pending.erase(0, at + m_written.size());
            std::string().swap(m_elements[m_next]);
            m_written = writtenPlaceholder(++m_next);
        }
        // The end may be the beginning of the next placeholder.
        const std::size_t kept =
            m_next < m_elements.size() ? std::min(m_pending.size(), m_written.size() - 1) : 0;
        content.append(m_pending, 0, m_pending.size() - kept);
        m_pending.erase(0, m_pending.size() - kept);
        return content;
    }

    std::string finish() override {
        if (m_next < m_elements.size())
            throwIncompleteWorkbook("a long text is missing from the worksheet");
        return std::move(m_pending);
    }

private:
    static std::string placeholder(std::size_t number) {
        return "\xEF\xBF\xBF" + std::to_string(number) + "\xEF\xBF\xBF";
    }
    // As libxlsxwriter writes it: with neither white space nor anything to escape.
    static std::string writtenPlaceholder(std::size_t number) { return "<t>" + placeholder(number) + "</t>"; }

    std::vector<std::string> m_elements; // the <t> element of each text, in the order of its number
    std::size_t m_next = 0;
    std::string m_written; // the placeholder of the text m_next as it stands in the part
    std::string m_pending;
};

void writeRows(const Worksheet& sheet, lxw_worksheet* worksheet, const Formats& formats,
               LongTexts& longTexts) {
    const auto lastRow = sheet.lastRow();
    const auto lastColumn = sheet.lastColumn();
    for (std::int32_t row = 1; row <= lastRow; ++row) {
        const auto rowIndex = static_cast<lxw_row_t>(row - 1);
        lxw_format* format = formats.forRow(sheet.rowBold(row), sheet.wrapText());
        check(worksheet_set_row(worksheet, rowIndex, heightToWrite(sheet.rowHeightPoints(row)), format),
              "row");
        for (std::int32_t column = 1; column <= lastColumn; ++column) {
            const CellValue value = sheet.cellValue(row, column);
            const auto columnIndex = static_cast<lxw_col_t>(column - 1);
            if (const auto* number = std::get_if<double>(&value)) {
                check(worksheet_write_number(worksheet, rowIndex, columnIndex, *number, format), "number");
            } else if (const auto* text = std::get_if<std::u16string>(&value);
                       text != nullptr && !text->empty()) {
                // write_string stores the text as a string, never as a formula, whatever it
                // begins with.
                const std::string utf8 = base::toUtf8(escapedForXml(*text));
                const std::string placeholder =
                    pastTheLibraryLimit(utf8) ? longTexts.placeholderFor(utf8) : std::string();
                const std::string& written = placeholder.empty() ? utf8 : placeholder;
                check(worksheet_write_string(worksheet, rowIndex, columnIndex, written.c_str(), format),
                      "text");
            }
        }
    }
}

// Each break is given as the first row of the page it starts, counted from 0.
void writeBreaks(const Worksheet& sheet, lxw_worksheet* worksheet) {
    const auto rows = sheet.pageBreakRows();
    if (rows.empty())
        return;
    const auto count = std::min<std::size_t>(rows.size(), LXW_BREAKS_MAX);
    std::vector<lxw_row_t> breaks;
    breaks.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i)
        breaks.push_back(static_cast<lxw_row_t>(rows[i] - 1));
    breaks.push_back(0);
    check(worksheet_set_h_pagebreaks(worksheet, breaks.data()), "page breaks");

    // gnumeric's reader of this format takes row breaks for column breaks and the other way round.
    // The same positions as column breaks give it the row breaks; to every other reader they lie
    // right of the print area and change no page. A break within the written columns (a page of
    // very tall rows) would split the print area across pages, so those are not mirrored; and
    // columns end at 16,384.
    constexpr lxw_row_t kColumnCount = 16384;
    const auto lastColumn = static_cast<lxw_row_t>(std::max<std::int32_t>(sheet.lastColumn(), 0));
    std::vector<lxw_col_t> mirrored;
    for (std::size_t i = 0; i + 1 < breaks.size() && breaks[i] < kColumnCount; ++i)
        if (breaks[i] >= lastColumn)
            mirrored.push_back(static_cast<lxw_col_t>(breaks[i]));
    if (mirrored.empty())
        return;
    mirrored.push_back(0);
    check(worksheet_set_v_pagebreaks(worksheet, mirrored.data()), "page breaks");
}

} // namespace

void writeXlsx(const Worksheet& sheet, const std::string& path, const XlsxScratch& scratch) {
    lxw_workbook_options options{};
    // The rows are written in order, so libxlsxwriter can stream each one to its temporary file
    // instead of keeping the whole sheet and a shared-string table in memory; texts then travel as
    // inline strings, which every reader takes.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_FALSE;
    // Its temporary files go beside the workbook, on the file system that must hold the workbook
    // anyway, not into a system temporary folder that may be small or full.
    std::string folder = scratch.folder;
    options.tmpdir = folder.data();
    errno = 0;
    WorkbookHandle workbook(workbook_new_opt(path.c_str(), &options));
    if (!workbook)
        throwCreateError("workbook", errno);
    errno = 0;
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (worksheet == nullptr)
        throwCreateError("worksheet", errno);

    // The creation time is the one part of the file that changes from one save to the next: fixed,
    // the same sheet gives the same bytes; otherwise libxlsxwriter takes the current time.
    lxw_doc_properties properties{};
    properties.created = fixedCreationTime().value_or(0);
    if (properties.created != 0)
        check(workbook_set_properties(workbook.get(), &properties), "document properties");

    Formats formats;
    formats.wrap = addFormat(workbook.get(), false, true);
    formats.bold = addFormat(workbook.get(), true, false);
    formats.boldWrap = addFormat(workbook.get(), true, true);

    writePageSetup(sheet, worksheet);
    writeColumns(sheet, worksheet, formats);
    LongTexts longTexts;
    writeRows(sheet, worksheet, formats, longTexts);
    writeBreaks(sheet, worksheet);

    // workbook_close writes the file and frees the workbook whatever it returns; a failed write
    // leaves the system's reason in errno.
    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    const int systemError = errno;
    if (closed != LXW_NO_ERROR) {
        if (systemError != 0)
            throwWriteError(base::fileError(systemError, true).description(), closed);
        throwWriteError("file", closed);
    }
    if (!longTexts.empty())
        rewriteZipPart(path, scratch.copy, kSheetPart, longTexts);
    checkWrittenXlsx(path, sheet.lastRow());
}

void writeXlsx(const Worksheet& sheet, const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    writeXlsx(sheet, path,
              {slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1), path + ".copy"});
}

} // namespace zelnor::workbook
