#include "listing/list_columns.h"

#include "base/run_error.h"
#include "base/text.h"
#include "listing/control_record.h"
#include "listing/line_values.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zelnor::listing {

namespace text = base::text;

namespace {

// Stores the heading of a line holding `marker` ("COLHEADING(" or "TEXT(" after a space), if it
// does, in the slot its index names.
// With `meant`, the heading as the form means it and its line go there too.
struct MeantHeadings {
    std::vector<std::string> texts;
    std::vector<std::int64_t> lines;
    std::vector<bool> found; // a heading line gave the text, at `lines`
};

// Where `marker`, which begins with a space, first begins in `upper`, as text::positionOf finds
// it; 0 when nowhere. It is searched for by its first letter and then checked for the space before
// it: a search by the space stops at every one of a line's indentation.
text::Position positionOfSpaced(std::string_view upper, std::string_view marker) {
    const std::string_view letters = marker.substr(1);
    for (std::size_t at = upper.find(letters, 1); at != std::string_view::npos;
         at = upper.find(letters, at + 1)) {
        if (upper[at - 1] == ' ')
            return static_cast<text::Position>(at);
    }
    return 0;
}

void collectHeading(std::string_view line, std::string_view upper, std::string_view marker,
                    std::vector<std::string>& table, MeantHeadings* meant, std::int64_t lineNumber) {
    const auto start = positionOfSpaced(upper, marker);
    if (start == 0)
        return;
    const auto markerLength = text::lengthOf(marker);
    const auto close = text::positionOf(upper, ")");
    const auto indexText = text::middle(line, start + markerLength, close - (start + markerLength));
    const auto heading = unquoted(valueOf(line));
    const base::Int16 index = base::parseInt16(indexText);
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        throw base::RunError(base::ErrorNumber::SubscriptOutOfRange);
    table[static_cast<std::size_t>(index)] = heading;
    if (meant) {
        meant->texts[static_cast<std::size_t>(index)] = undoubledQuotes(heading);
        meant->lines[static_cast<std::size_t>(index)] = lineNumber;
        meant->found[static_cast<std::size_t>(index)] = true;
    }
}

// Whether the line holds " END" in any letter case, as its upper-cased copy would; read in place,
// as most lines of a list's properties are no heading and need no copy.
bool holdsSpaceEnd(std::string_view line) {
    for (std::size_t at = 0; at + 4 <= line.size(); ++at) {
        // Setting bit 5 maps exactly the two cases of a letter, and nothing else, onto its small
        // letter.
        if (line[at] == ' ' && (line[at + 1] | 0x20) == 'e' && (line[at + 2] | 0x20) == 'n' &&
            (line[at + 3] | 0x20) == 'd')
            return true;
    }
    return false;
}

} // namespace

void ListColumns(base::Int16& ControlCount, std::string& formName, std::string& controlName,
                 std::string& controlIndex, std::string& toolTipText, base::Int16 columnCount,
                 forms::LineReader& formFile, RecordSink& output, const RecordFields* control) {
    // A negative count would leave a table without slots; it is taken as the bad argument it is.
    if (columnCount < 0)
        throw base::RunError(base::ErrorNumber::InvalidProcedureCall);
    std::vector<std::string> table(static_cast<std::size_t>(columnCount) + 1, "None");
    table[0].clear();
    base::decrement(ControlCount);
    std::optional<MeantHeadings> meant;
    if (control && output.wantsFields())
        meant.emplace(MeantHeadings{std::vector<std::string>(table.size()),
                                    std::vector<std::int64_t>(table.size(), control->line),
                                    std::vector<bool>(table.size(), false)});

    std::string upper;
    for (;;) {
        const std::string_view line = formFile.readLine();
        // Both heading texts hold a "(": a line without one is neither upper-cased nor searched.
        if (line.find('(') != std::string_view::npos) {
            text::upperCaseInto(line, upper);
            MeantHeadings* headings = meant ? &*meant : nullptr;
            collectHeading(line, upper, " COLHEADING(", table, headings, formFile.lineNumber());
            collectHeading(line, upper, " TEXT(", table, headings, formFile.lineNumber());
        }
        if (holdsSpaceEnd(line))
            break;
    }

    std::string record;
    std::string lastWritten;
    std::string fifthField;
    std::string seventhField;
    for (base::Int16 column = 1; column <= columnCount; ++column) {
        base::increment(ControlCount);
        std::string columnNumber = std::to_string(column);
        BuildRecord(ControlCount, formName, controlName, controlIndex, fifthField, columnNumber, seventhField,
                    table[static_cast<std::size_t>(column)], toolTipText, record);
        if (record != lastWritten) {
            if (meant) {
                RecordFields fields = *control;
                const auto slot = static_cast<std::size_t>(column);
                fields.number = ControlCount;
                fields.column = column;
                fields.caption = meant->texts[slot];
                fields.line = meant->lines[slot];
                fields.captionLine = meant->found[slot] ? meant->lines[slot] : 0;
                output.writeFields(fields, record, RecordOrigin::Column);
            } else {
                output.writeRecord(record, RecordOrigin::Column);
            }
            // The record written before keeps its memory for the next one formed.
            lastWritten.swap(record);
        }
        if (column == INT16_MAX)
            break;
    }
}

} // namespace zelnor::listing
