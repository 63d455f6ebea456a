#include "listing/text_list_scanner.h"

#include "base/text.h"
#include "forms/form_file.h"
#include "forms/form_source.h"
#include "forms/frx_text.h"
#include "listing/control_record.h"
#include "listing/line_markers.h"
#include "listing/line_values.h"
#include "listing/list_columns.h"

#include <utility>

namespace zelnor::listing {

namespace text = base::text;

namespace {

// The form's end line: "End" alone, in any letter case, without indentation.
bool isEndLine(std::string_view line) {
    return line.size() == 3 && (line[0] | 0x20) == 'e' && (line[1] | 0x20) == 'n' && (line[2] | 0x20) == 'd';
}

// A name as BuildRecord writes it, without its stand-in for an empty one.
std::string_view meantName(std::string_view name) {
    if (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return name;
}

void buildRecord(base::Int16 runningNumber, CarriedState& state, std::string& record) {
    std::string fifthField;
    std::string columnNumber;
    std::string seventhField;
    BuildRecord(runningNumber, state.formName, state.controlName, state.controlIndex, fifthField,
                columnNumber, seventhField, state.caption, state.toolTipText, record);
}

} // namespace

TextListScanner::TextListScanner(base::Int16& controlCount, RecordSink& sink, bool alone)
    : m_controlCount(controlCount), m_sink(sink), m_alone(alone), m_wantsFields(sink.wantsFields()) {}

void TextListScanner::scanFormFile(forms::LineReader& formFile) {
    m_firstBlockNamesForm = !forms::isFormFileName(formFile.path());
    m_blockStartInFile = false;
    // The lines at hand are split and sifted for markers together, many bytes at a time; a line
    // that goes on past them is read on its own. Whatever reads lines itself (ListColumns) moves
    // the reader on, and the sifting begins again where it left off.
    for (;;) {
        LineSifter sifter(formFile.bytesAtHand());
        bool readOn = false;
        for (SiftedLine sifted; !readOn && sifter.next(sifted);) {
            const std::int64_t lineNumber = formFile.lineNumber() + 1;
            const std::string_view line = formFile.takeLineEndingAt(sifted.lineFeed - sifted.begin);
            // Most lines hold no marker, and then only the end test applies to them.
            if (sifted.markers == 0 ? isEndLine(line)
                                    : scanLine(line, sifted.markers, formFile) || m_inherits)
                return;
            readOn = formFile.lineNumber() != lineNumber;
        }
        if (!readOn) {
            const std::string_view line = formFile.readLine();
            if (scanLine(line, markersOf(line), formFile) || m_inherits)
                return;
        }
    }
}

void TextListScanner::finish() {
    if (m_state.pending)
        writePendingRecord(m_state.savedNumber, RecordOrigin::BlockStart);
}

// Applies every test to the line, whose markers are `markers`, in order; true when it is the form's end line.
bool TextListScanner::scanLine(std::string_view line, unsigned markers, forms::LineReader& formFile) {
    // ListColumns reads on and reuses the storage `line` views, so the end test is made first.
    const bool endLine = isEndLine(line);
    if (m_alone && !m_blockStartSeen && (markers & ~unsigned{kBlockStart}) != 0) {
        // Before its first block start a file's properties and block ends act on the control
        // pending from the file before.
        m_inherits = true;
        return false;
    }
    if (markers & kBlockStart) {
        startBlock(line, formFile);
        if (m_inherits)
            return false;
    }
    if (markers & kIndex) {
        m_state.controlIndex = valueOf(line);
        if (m_wantsFields)
            m_state.meant.controlIndex = m_state.controlIndex;
    }
    if (markers & kCaption)
        takeQuotedValue(line, m_state.caption, m_state.meant.caption, m_state.meant.captionLine,
                        formFile.lineNumber());
    if (markers & kToolTip)
        takeQuotedValue(line, m_state.toolTipText, m_state.meant.toolTipText, m_state.meant.toolTipLine,
                        formFile.lineNumber());
    if (markers & kColumnCount) {
        const base::Int16 columnCount = base::parseInt16(valueOf(line));
        std::optional<RecordFields> control;
        if (m_wantsFields) {
            const MeantValues& meant = m_state.meant;
            control = RecordFields{.path = meant.path,
                                   .line = formFile.lineNumber(),
                                   .number = 0,
                                   .form = meantName(meant.formName),
                                   .control = meantName(meant.controlName),
                                   .index = meant.controlIndex,
                                   .column = 0,
                                   .caption = {},
                                   .toolTip = meant.toolTipText,
                                   .captionLine = 0,
                                   .toolTipLine = meant.toolTipLine};
        }
        ListColumns(m_controlCount, m_state.formName, m_state.controlName, m_state.controlIndex,
                    m_state.toolTipText, columnCount, formFile, m_sink, control ? &*control : nullptr);
        m_state.pending = false;
    }
    if (m_state.pending && (markers & kBlockEnd)) {
        if (writePendingRecord(m_controlCount, RecordOrigin::BlockEnd))
            m_state.pending = false;
    }
    return endLine;
}

void TextListScanner::startBlock(std::string_view line, const forms::LineReader& formFile) {
    text::upperCaseInto(line, m_upper);
    const auto formAt = text::positionOf(m_upper, "VB.FORM ");
    const bool namesItsForm = formAt == 0 && m_firstBlockNamesForm && !m_blockStartInFile;
    m_blockStartInFile = true;
    if (m_alone && !m_blockStartSeen) {
        m_blockStartSeen = true;
        // Without a form of its own the file's records carry the form name it inherits.
        if (formAt == 0 && !namesItsForm) {
            m_inherits = true;
            return;
        }
    }
    m_blockStartSeen = true;
    if (m_state.pending)
        writePendingRecord(m_state.savedNumber, RecordOrigin::BlockStart);
    m_state.pending = true;
    m_state.savedNumber = m_controlCount;
    m_state.controlName.clear();
    m_state.controlIndex.clear();
    m_state.caption.clear();
    m_state.toolTipText.clear();

    if (formAt != 0) {
        m_state.formName = text::lastCharacters(line, text::lengthOf(line) - (formAt + 7));
        if (text::holds(text::upperCased(m_state.formName), "FRM"))
            m_state.formName = text::lastCharacters(m_state.formName, text::lengthOf(m_state.formName) - 3);
    }
    const auto dot = text::positionOf(line, ".");
    const auto space = text::positionOf(line, " ", dot + 1);
    m_state.controlName = text::charactersFrom(line, space);
    if (!m_state.formName.empty() && m_state.formName.back() == ' ')
        m_state.formName.pop_back();
    if (!m_state.controlName.empty() && m_state.controlName.front() == ' ')
        m_state.controlName.erase(0, 1);
    if (namesItsForm)
        m_state.formName = m_state.controlName;
    if (m_wantsFields) {
        MeantValues& meant = m_state.meant;
        if (meant.path != formFile.path())
            meant.path = formFile.path();
        meant.line = formFile.lineNumber();
        // A block without a form of its own keeps the form name carried over, as the record does.
        if (formAt != 0 || namesItsForm)
            meant.formName = m_state.formName;
        meant.controlName = m_state.controlName;
        meant.controlIndex.clear();
        meant.caption.clear();
        meant.toolTipText.clear();
        meant.captionLine = 0;
        meant.toolTipLine = 0;
    }
    base::increment(m_controlCount);
}

// Builds the current control's record and writes it unless it equals the record written last;
// true when it was written.
bool TextListScanner::writePendingRecord(base::Int16 runningNumber, RecordOrigin origin) {
    buildRecord(runningNumber, m_state, m_record);
    if (m_state.lastWritten && m_record == *m_state.lastWritten)
        return false;
    handOver(m_record, runningNumber, origin);
    // The record written before keeps its memory for the next record formed.
    if (m_state.lastWritten)
        m_record.swap(*m_state.lastWritten);
    else
        m_state.lastWritten = m_record;
    return true;
}

// Hands the current control's record to the sink, as its tilde text or as its meant values.
void TextListScanner::handOver(const std::string& record, base::Int16 runningNumber, RecordOrigin origin) {
    if (!m_wantsFields) {
        m_sink.writeRecord(record, origin);
        return;
    }
    const MeantValues& meant = m_state.meant;
    m_sink.writeFields({.path = meant.path,
                        .line = meant.line,
                        .number = runningNumber,
                        .form = meantName(meant.formName),
                        .control = meantName(meant.controlName),
                        .index = meant.controlIndex,
                        .column = 0,
                        .caption = meant.caption,
                        .toolTip = meant.toolTipText,
                        .captionLine = meant.captionLine,
                        .toolTipLine = meant.toolTipLine},
                       record, origin);
}

// A caption or tool tip value too short to hold its quotes (a property such as CaptionPos = 1,
// which holds " CAPTION" too) leaves the value as it was. Only a Caption or ToolTipText line has
// its .frx reference resolved; a record has no length limit, so a text of any length a .frx count
// allows is written.
// The meant value keeps a stored text's line breaks, and undoes the doubling of quotes.
void TextListScanner::takeQuotedValue(std::string_view line, std::string& target, std::string& meant,
                                      std::int64_t& meantLine, std::int64_t lineNumber) {
    const std::string_view value = valueOf(line);
    if (m_storedTexts && forms::setsStoredText(line)) {
        if (auto stored = m_storedTexts->textOf(value, m_wantsFields)) {
            if (m_wantsFields) {
                target = forms::replaceLineBreaks<char>(*stored, " ");
                meant = std::move(*stored);
                meantLine = lineNumber;
            } else {
                target = std::move(*stored);
            }
            return;
        }
    }
    if (text::lengthOf(value) >= 2) {
        target = unquoted(value);
        if (m_wantsFields) {
            meant = undoubledQuotes(target);
            meantLine = lineNumber;
        }
    }
}

bool TextListScanner::takeAlone(const AloneScan& scan) {
    if (!scan.blockStartSeen)
        return true; // a file without a block start changes nothing that carries over
    // The first block start writes the record pending from the files before; its inputs are
    // normalised in copies, as the state the file leaves replaces them all.
    std::optional<std::string> inherited;
    if (m_state.pending) {
        CarriedState pendingControl = m_state;
        buildRecord(m_state.savedNumber, pendingControl, inherited.emplace());
        if (m_state.lastWritten && *inherited == *m_state.lastWritten)
            inherited.reset();
    }
    const std::optional<std::string>& lastBefore = inherited ? inherited : m_state.lastWritten;

    // The file's first own record is skipped when it equals the one written before it. A record
    // of a block end that is skipped stays pending, where the scan alone took it as written.
    const std::string_view records = scan.records;
    std::size_t skipAt = records.size();
    std::size_t skipEnd = records.size();
    if (scan.firstOwnRecord && lastBefore) {
        const std::size_t at = *scan.firstOwnRecord;
        // A tilde record's text is the record without its CR LF.
        const std::string_view firstOwn = m_wantsFields ? std::string_view(scan.firstOwnTilde)
                                                        : records.substr(at, scan.firstOwnRecordEnd - 2 - at);
        if (firstOwn == *lastBefore) {
            if (scan.firstOwnOrigin == RecordOrigin::BlockEnd)
                return false;
            skipAt = at;
            skipEnd = scan.firstOwnRecordEnd;
        }
    }

    // The pending control's meant values are the state's own: the normalising copy leaves them.
    if (inherited)
        handOver(*inherited, m_state.savedNumber, RecordOrigin::BlockStart);
    std::optional<std::string> lastWritten = lastBefore;
    m_sink.writeRecords(records.substr(0, skipAt));
    m_sink.writeRecords(records.substr(skipEnd));
    m_state = scan.endState;
    if (!m_state.lastWritten)
        m_state.lastWritten = std::move(lastWritten);
    return true;
}

} // namespace zelnor::listing
