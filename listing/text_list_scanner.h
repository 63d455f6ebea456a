#pragma once
// The line scanner of the text listing run: it reads form files one after another and forms the
// control records, which it hands to a record sink (the output file, or a store for a file read
// ahead of the writer).
#include "base/int16.h"
#include "forms/line_reader.h"
#include "listing/record_sink.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelnor::forms {
class StoredTexts;
}

namespace zelnor::listing {

// The current control's values as the form means them, kept only for a sink that wants fields.
struct MeantValues {
    std::string path; // the form file the control is read from
    std::int64_t line = 0;
    std::string formName;
    std::string controlName;
    std::string controlIndex;
    std::string caption;
    std::string toolTipText;
    std::int64_t captionLine = 0;
    std::int64_t toolTipLine = 0;
};

// What the scan carries from one form file into the next (ControlCount aside, which starts again
// at 0 in every file).
struct CarriedState {
    bool pending = false;
    base::Int16 savedNumber = 0;
    std::string formName;
    std::string controlName;
    std::string controlIndex;
    std::string caption;
    std::string toolTipText;
    std::optional<std::string> lastWritten;
    MeantValues meant;
};

// What a form file yields scanned on its own, from the state a run starts with, when nothing it
// holds depends on the state it inherits but the pending record its first block start writes and
// the skip of its first record equal to the one written last (see TextListScanner::takeAlone).
struct AloneScan {
    // As the output holds them: tilde records, each followed by CR LF (no record holds an LF), or
    // for a sink that wants fields the records in its format.
    std::string records;
    // The first record the scan wrote itself (no column), by its position in `records`, and the
    // position past its line end.
    std::optional<std::size_t> firstOwnRecord;
    std::size_t firstOwnRecordEnd = 0;
    // In a format other than tilde: that record as the tilde listing has it, which is what the skip
    // of a record equal to the one written last compares.
    std::string firstOwnTilde;
    RecordOrigin firstOwnOrigin = RecordOrigin::BlockStart;
    bool blockStartSeen = false;
    base::Int16 controlCount = 0;
    CarriedState endState;
};

class TextListScanner {
public:
    // `controlCount` is the run's ControlCount, which the caller sets to 0 before each file. A
    // scanner `alone` reads a single file from the run's starting state and notes whether what
    // it reads depends on the state the file would inherit; it stops reading as soon as it does.
    TextListScanner(base::Int16& controlCount, RecordSink& sink, bool alone = false);

    // Reads one form file up to and including its end line: a line that reads "End" alone, in any
    // letter case, without indentation.
    void scanFormFile(forms::LineReader& formFile);

    // The texts stored beside the form being read, resolved for its captions and tool tips; none
    // leaves every value as the line writes it.
    void setStoredTexts(forms::StoredTexts* storedTexts) noexcept { m_storedTexts = storedTexts; }

    // Writes the record still pending after the last form file, as a block start would.
    void finish();

    // For a scanner alone: whether the file's records depend on what it inherits beyond what
    // takeAlone accounts for: a marker before its first block start, or a first block start that
    // names no form (so that the form name is inherited).
    bool inherits() const noexcept { return m_inherits; }
    bool blockStartSeen() const noexcept { return m_blockStartSeen; }
    const CarriedState& state() const noexcept { return m_state; }
    // Puts back a state taken before a form file whose records are dropped, so that the scan goes
    // on as though the file had not been there.
    void restoreState(CarriedState state) { m_state = std::move(state); }

    // Takes a file scanned alone, into a sink of this scanner's kind (tilde records or fields), as
    // this scanner would have scanned it, with the state it carries now: the pending record
    // written at the file's first block start, the file's records (the first of its own skipped
    // when it equals the record written last), and the state at the file's end. False, with
    // nothing written or changed, when that skip would have left a record pending that the file's
    // scan took as written (only ever when the file's first own record comes from a block end);
    // the file must then be scanned here, in order.
    bool takeAlone(const AloneScan& scan);

private:
    bool scanLine(std::string_view line, unsigned markers, forms::LineReader& formFile);
    void startBlock(std::string_view line, const forms::LineReader& formFile);
    bool writePendingRecord(base::Int16 runningNumber, RecordOrigin origin);
    void handOver(const std::string& record, base::Int16 runningNumber, RecordOrigin origin);
    void takeQuotedValue(std::string_view line, std::string& target, std::string& meant,
                         std::int64_t& meantLine, std::int64_t lineNumber);

    base::Int16& m_controlCount;
    RecordSink& m_sink;
    const bool m_alone;
    const bool m_wantsFields;
    forms::StoredTexts* m_storedTexts = nullptr;
    bool m_inherits = false;
    bool m_blockStartSeen = false;
    // A user control, property page or user document names its form in its first block, whatever
    // class that block is of; a .frm file only in a VB.Form block.
    bool m_firstBlockNamesForm = false;
    bool m_blockStartInFile = false;
    std::string m_upper;
    // The record being formed.
    std::string m_record;
    CarriedState m_state;
};

} // namespace zelnor::listing
