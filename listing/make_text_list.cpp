#include "listing/make_text_list.h"

#include "base/line_reader.h"
#include "base/run_error.h"
#include "base/text.h"
#include "base/text_file_writer.h"
#include "listing/control_record.h"
#include "listing/count_files.h"
#include "listing/line_markers.h"
#include "listing/line_values.h"
#include "listing/list_columns.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace zelnor::listing {

namespace text = base::text;

namespace {

constexpr std::string_view kBusyStatus = "...Busy: ";
constexpr std::string_view kFinishedStatus = "...Finished - Control's processed: ";
constexpr std::string_view kStoppedStatus = "...Stopped by an error - Control's processed: ";
constexpr std::string_view kNoFormFiles = "There are no valid *.frm files in this folder";

// The form's end line: "End" alone, in any letter case, without indentation.
bool isEndLine(std::string_view line) {
    return line.size() == 3 && (line[0] | 0x20) == 'e' && (line[1] | 0x20) == 'n' && (line[2] | 0x20) == 'd';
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

    // The texts stored beside the form being read, resolved for its captions and tool tips; none
    // leaves every value as the line writes it.
    void setStoredTexts(StoredTexts* storedTexts) noexcept { m_storedTexts = storedTexts; }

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
    void takeQuotedValue(std::string_view line, std::string& target) {
        const std::string_view value = valueOf(line);
        if (m_storedTexts) {
            if (auto stored = m_storedTexts->textOf(value)) {
                target = std::move(*stored);
                return;
            }
        }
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
    StoredTexts* m_storedTexts = nullptr;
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

// Passes everything on and counts the messages: all that the walk shows are its errors.
class MessageCounter : public base::RunFeedback {
public:
    explicit MessageCounter(base::RunFeedback& feedback) : m_feedback(feedback) {}
    void setStatus(std::string_view text) override { m_feedback.setStatus(text); }
    void setBusy(bool busy) override { m_feedback.setBusy(busy); }
    void repaint() override { m_feedback.repaint(); }
    void showMessage(std::string_view text) override {
        ++m_messages;
        m_feedback.showMessage(text);
    }
    std::int32_t messages() const noexcept { return m_messages; }

private:
    base::RunFeedback& m_feedback;
    std::int32_t m_messages = 0;
};

bool listsFile(const TextListState& state, const base::FileIdentity& file) {
    return std::find(state.FileIdentities.begin(), state.FileIdentities.end(), file) !=
           state.FileIdentities.end();
}

} // namespace

TextListResult MakeTextList(const TextListInputs& inputs, TextListState& state, base::RunFeedback& feedback) {
    TextListResult result;
    base::BusyPointer busy(feedback);
    feedback.setStatus("");
    try {
        if (inputs.folder.empty())
            throw base::emptyFieldError(kFolderField);
        if (inputs.outputFile.empty())
            throw base::emptyFieldError(kOutputField);
        // The output is opened first, as an existing file that cannot be written ends the run
        // before anything is listed, but it is emptied only once the walk has shown that it is none
        // of the form files (the one this open created included).
        base::TextFileWriter output(inputs.outputFile);
        state.reset();
        MessageCounter walkFeedback(feedback);
        result.fileCount = CountFiles(inputs.folder, inputs.recursive ? -1 : 0, state, walkFeedback);
        result.listingErrors = walkFeedback.messages();
        if (listsFile(state, output.identity())) {
            output.discard();
            throw base::outputIsAnInput(output.path());
        }
        output.empty();
        if (result.fileCount == 0)
            feedback.showMessage(std::string(kNoFormFiles) + " (" + inputs.folder + ")");

        TextListScanner scanner(state, output);
        FormOpener opener(inputs.reading, feedback);
        for (std::int32_t slot = 1; slot <= result.fileCount; ++slot) {
            const std::unique_ptr<base::LineReader> openedFile =
                opener.open(state.FileList.at(static_cast<std::size_t>(slot)));
            base::LineReader& formFile = *openedFile;
            // A name the walk listed may lead elsewhere by now; never to the records being written.
            if (formFile.identity() == output.identity())
                throw base::outputIsAnInput(output.path());
            state.ControlCount = 0;
            feedback.setStatus(std::string(kBusyStatus) + formFile.path());
            feedback.repaint();
            opener.announce();
            scanner.setStoredTexts(opener.storedTexts());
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
