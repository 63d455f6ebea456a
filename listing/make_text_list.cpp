#include "listing/make_text_list.h"

#include "base/line_reader.h"
#include "base/run_error.h"
#include "base/text.h"
#include "base/text_file_writer.h"
#include "listing/control_record.h"
#include "listing/count_files.h"
#include "listing/line_values.h"
#include "listing/list_columns.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

namespace zelnor::listing {

namespace text = base::text;

namespace {

constexpr std::string_view kBusyStatus = "...Busy: ";
constexpr std::string_view kFinishedStatus = "...Finished - Control's processed: ";
constexpr std::string_view kStoppedStatus = "...Stopped by an error - Control's processed: ";
constexpr std::string_view kNoFormFiles = "There are no valid *.frm files in this folder";

// The texts the line scanner looks for, anywhere in the line, in any letter case.
enum LineMarker : unsigned {
    kBlockStart = 1u << 0,  // "BEGIN "
    kIndex = 1u << 1,       // " INDEX"
    kCaption = 1u << 2,     // " CAPTION"
    kToolTip = 1u << 3,     // " TOOLTIPTEXT"
    kColumnCount = 1u << 4, // " MAXCOLS" or " NUMBERCOLUMNS"
    kBlockEnd = 1u << 5,    // " END "
};

// `c` upper-cased when it is an ASCII letter a-z.
constexpr char upperCasedAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return static_cast<char>(static_cast<unsigned char>(byte - 'a') < 26 ? byte - 32 : byte);
}

// Whether `upperText` (upper-case ASCII) begins at `at` in the line, the line's letters compared
// upper-cased.
bool holdsUpperCasedAt(std::string_view line, std::size_t at, std::string_view upperText) {
    if (line.size() - at < upperText.size())
        return false;
    for (std::size_t k = 0; k < upperText.size(); ++k) {
        if (upperCasedAscii(line[at + k]) != upperText[k])
            return false;
    }
    return true;
}

// The marker, if any, that begins at `at`, where the line holds a space or a "B" in either case.
unsigned markerAt(std::string_view line, std::size_t at) {
    if (line[at] != ' ')
        return holdsUpperCasedAt(line, at, "BEGIN ") ? kBlockStart : 0u;
    if (at + 1 == line.size())
        return 0u;
    switch (upperCasedAscii(line[at + 1])) {
    case 'I':
        return holdsUpperCasedAt(line, at, " INDEX") ? kIndex : 0u;
    case 'C':
        return holdsUpperCasedAt(line, at, " CAPTION") ? kCaption : 0u;
    case 'T':
        return holdsUpperCasedAt(line, at, " TOOLTIPTEXT") ? kToolTip : 0u;
    case 'M':
        return holdsUpperCasedAt(line, at, " MAXCOLS") ? kColumnCount : 0u;
    case 'N':
        return holdsUpperCasedAt(line, at, " NUMBERCOLUMNS") ? kColumnCount : 0u;
    case 'E':
        return holdsUpperCasedAt(line, at, " END ") ? kBlockEnd : 0u;
    default:
        return 0u;
    }
}

// Bytes compared eight at a time, as one 64-bit word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kLowSevenBits = 0x7f7f7f7f7f7f7f7full;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t loadEightBytes(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of every byte of `word` that equals `c`, exactly (no carry crosses a byte).
std::uint64_t bytesEqual(std::uint64_t word, unsigned char c) {
    const std::uint64_t difference = word ^ (kEveryByte * c);
    return ~(((difference & kLowSevenBits) + kLowSevenBits) | difference) & kHighBits;
}

// The position within an eight-byte word of the byte whose high bit is the lowest set in `mask`.
std::size_t firstByteOf(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(mask) / 8);
    else
        return static_cast<std::size_t>(std::countl_zero(mask) / 8);
}

std::uint64_t withoutFirstByte(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little)
        return mask & (mask - 1);
    else
        return mask & ~(kHighBits >> (8 * firstByteOf(mask)));
}

// Which markers the line holds, in one pass over its bytes. Every line is tested for all of them,
// and form-file lines are mostly indentation and padding: upper-casing each line and searching it
// once per marker (each search stopping at every space) made the scan several times slower than
// reading the bytes. A marker can only begin at a space followed by a letter or at a "B", so eight
// bytes at a time are sifted for those places, and only they are compared.
unsigned markersOf(std::string_view line) {
    unsigned found = 0;
    const char* bytes = line.data();
    const std::size_t length = line.size();
    const std::uint64_t lowerCase = kEveryByte * 0x20;
    std::size_t i = 0;
    for (; i + 9 <= length; i += 8) {
        const std::uint64_t word = loadEightBytes(bytes + i);
        const std::uint64_t next = loadEightBytes(bytes + i + 1);
        std::uint64_t places =
            (bytesEqual(word, ' ') & ~bytesEqual(next, ' ')) | bytesEqual(word | lowerCase, 'b');
        while (places != 0) {
            found |= markerAt(line, i + firstByteOf(places));
            places = withoutFirstByte(places);
        }
    }
    for (; i < length; ++i) {
        if (bytes[i] == ' ' || bytes[i] == 'B' || bytes[i] == 'b')
            found |= markerAt(line, i);
    }
    return found;
}

// The form's end line: "End" alone, in any letter case, without indentation.
bool isEndLine(std::string_view line) {
    return line.size() == 3 && holdsUpperCasedAt(line, 0, "END");
}

// The scanner of one run. The pending record, the saved number, the form name and the last record
// written carry over from one form file to the next; only ControlCount starts again at 0.
class TextListScanner {
public:
    TextListScanner(TextListState& state, base::TextFileWriter& output) : m_state(state), m_output(output) {}

    // Reads one form file up to and including its end line: a line that reads "End" alone, in any
    // letter case, without indentation.
    void scanFormFile(base::LineReader& formFile) {
        while (!scanLine(formFile.readLine(), formFile)) {
        }
    }

    // Writes the record still pending after the last form file, as a block start would.
    void finish() {
        if (m_pending)
            writePendingRecord(m_savedNumber);
    }

private:
    // Applies every test to the line, in order; true when it is the form's end line.
    bool scanLine(std::string_view line, base::LineReader& formFile) {
        const unsigned markers = markersOf(line);
        // ListColumns reads on and reuses the storage `line` views, so the end test is made first.
        const bool endLine = isEndLine(line);
        if (markers & kBlockStart)
            startBlock(line);
        if (markers & kIndex)
            m_controlIndex = valueOf(line);
        if (markers & kCaption)
            takeQuotedValue(line, m_caption);
        if (markers & kToolTip)
            takeQuotedValue(line, m_toolTipText);
        if (markers & kColumnCount) {
            const base::Int16 columnCount = base::parseInt16(valueOf(line));
            ListColumns(m_state.ControlCount, m_formName, m_controlName, m_controlIndex, m_toolTipText,
                        columnCount, formFile, m_output);
            m_pending = false;
        }
        if (m_pending && (markers & kBlockEnd)) {
            if (writePendingRecord(m_state.ControlCount))
                m_pending = false;
        }
        return endLine;
    }

    void startBlock(std::string_view line) {
        if (m_pending)
            writePendingRecord(m_savedNumber);
        m_pending = true;
        m_savedNumber = m_state.ControlCount;
        m_controlName.clear();
        m_controlIndex.clear();
        m_caption.clear();
        m_toolTipText.clear();

        text::upperCaseInto(line, m_upper);
        const auto formAt = text::positionOf(m_upper, "VB.FORM ");
        if (formAt != 0) {
            m_formName = text::lastCharacters(line, text::lengthOf(line) - (formAt + 7));
            if (text::holds(text::upperCased(m_formName), "FRM"))
                m_formName = text::lastCharacters(m_formName, text::lengthOf(m_formName) - 3);
        }
        const auto dot = text::positionOf(line, ".");
        const auto space = text::positionOf(line, " ", dot + 1);
        m_controlName = text::charactersFrom(line, space);
        if (!m_formName.empty() && m_formName.back() == ' ')
            m_formName.pop_back();
        if (!m_controlName.empty() && m_controlName.front() == ' ')
            m_controlName.erase(0, 1);
        base::increment(m_state.ControlCount);
    }

    // A caption or tool tip value too short to hold its quotes (a property such as CaptionPos = 1,
    // which holds " CAPTION" too) leaves the value as it was.
    static void takeQuotedValue(std::string_view line, std::string& target) {
        const std::string_view value = valueOf(line);
        if (text::lengthOf(value) >= 2)
            target = unquoted(value);
    }

    // Builds the current control's record and writes it unless it equals the record written last;
    // true when it was written.
    bool writePendingRecord(base::Int16 runningNumber) {
        std::string fifthField;
        std::string columnNumber;
        std::string seventhField;
        std::string record = BuildRecord(runningNumber, m_formName, m_controlName, m_controlIndex, fifthField,
                                         columnNumber, seventhField, m_caption, m_toolTipText);
        if (m_lastWritten && record == *m_lastWritten)
            return false;
        m_output.writeLine(record);
        m_lastWritten = std::move(record);
        return true;
    }

    TextListState& m_state;
    base::TextFileWriter& m_output;
    std::string m_upper;
    bool m_pending = false;
    base::Int16 m_savedNumber = 0;
    std::string m_formName;
    std::string m_controlName;
    std::string m_controlIndex;
    std::string m_caption;
    std::string m_toolTipText;
    std::optional<std::string> m_lastWritten;
};

} // namespace

TextListResult MakeTextList(const TextListInputs& inputs, TextListState& state, base::RunFeedback& feedback) {
    TextListResult result;
    base::BusyPointer busy(feedback);
    feedback.setStatus("");
    try {
        base::TextFileWriter output(inputs.outputFile);
        state.reset();
        result.fileCount = CountFiles(inputs.folder, inputs.recursive ? -1 : 0, state, feedback);
        if (result.fileCount == 0)
            feedback.showMessage(kNoFormFiles);

        TextListScanner scanner(state, output);
        for (std::int32_t slot = 1; slot <= result.fileCount; ++slot) {
            base::LineReader formFile(state.FileList.at(static_cast<std::size_t>(slot)));
            state.ControlCount = 0;
            feedback.setStatus(std::string(kBusyStatus) + formFile.path());
            feedback.repaint();
            try {
                scanner.scanFormFile(formFile);
            } catch (base::RunError& error) {
                // An error of the output file already names that file; any other arose here.
                error.locate(formFile.path(), formFile.lineNumber());
                throw;
            } catch (const std::bad_alloc&) {
                throw base::RunError(base::ErrorNumber::OutOfMemory)
                    .locate(formFile.path(), formFile.lineNumber());
            }
            result.total += state.ControlCount;
        }
        scanner.finish();
        output.close();
        result.finished = true;
        feedback.setStatus(std::string(kFinishedStatus) + std::to_string(result.total));
        return result;
    } catch (const base::RunError& error) {
        result.error = error.message();
    } catch (const std::bad_alloc&) {
        result.error = base::RunError(base::ErrorNumber::OutOfMemory).message();
    }
    feedback.setStatus(std::string(kStoppedStatus) + std::to_string(result.total));
    feedback.showMessage(*result.error);
    return result;
}

} // namespace zelnor::listing
