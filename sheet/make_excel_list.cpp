#include "sheet/make_excel_list.h"

#include "base/ascii.h"
#include "base/file_system.h"
#include "base/int16.h"
#include "base/run_error.h"
#include "base/text.h"
#include "base/unicode.h"
#include "forms/frx_text.h"
#include "forms/line_reader.h"
#include "sheet/application.h"
#include "sheet/heading_rows.h"
#include "workbook/font_metrics.h"
#include "workbook/save_workbook.h"
#include "workbook/worksheet.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelnor::sheet {

using workbook::Worksheet;

namespace text = base::text;

namespace {

constexpr std::string_view kDoneSuffix = "..done";
constexpr std::string_view kFinishedStatus = "...Finished";
constexpr std::string_view kStoppedStatus = "...Stopped by an error";
constexpr std::string_view kDoneMessage = "Done!";
constexpr std::string_view kSavingStatus = "...Saving: ";
constexpr std::string_view kOtherEncodingHint = "; zelnor-cli --encoding chooses another)";
constexpr std::u16string_view kFormNameText = u"Form Name";

// Classes whose items are written as property lines of their own, each listed as an entry.
constexpr std::array<std::u16string_view, 3> kListBearingClasses{u"KvComboBox", u"SSTab", u"KvListView"};

constexpr std::int32_t kNumberColumn = 1;
constexpr std::int32_t kFormNameColumn = 2;
constexpr std::int32_t kControlNameColumn = 3;
constexpr std::int32_t kCaptionColumn = 4;
constexpr std::int32_t kIndexColumn = 5;
constexpr std::int32_t kToolTipColumn = 6;
constexpr std::int32_t kFormRow = 2;

// The value of a property line such as `Caption = "Text"`: what follows the first quotation mark,
// trimmed, without its last character (the closing quotation mark on a well-formed line). Doubled
// quotation marks inside stay doubled, as the file writes them.
std::u16string quotedValue(std::u16string_view line) {
    const auto quote = text::positionOf(line, u"\"");
    const auto afterQuote = text::middle(line, quote + 1, text::lengthOf(line) - 1);
    const auto trimmed = text::trimSpaces(afterQuote);
    return std::u16string(text::firstCharacters(trimmed, text::lengthOf(trimmed) - 1));
}

bool isListBearing(std::u16string_view className) {
    for (const auto listClass : kListBearingClasses)
        if (className == listClass)
            return true;
    return false;
}

class ExcelListScanner {
public:
    ExcelListScanner(forms::FormFileReader& formFile, Worksheet& sheet, base::RunFeedback& feedback,
                     bool resolveFrx, std::int64_t controlCount, const forms::FrxBounds& frxBounds)
        : m_formFile(formFile), m_sheet(sheet), m_feedback(feedback), m_controlCount(controlCount) {
        if (resolveFrx)
            m_frxTexts.emplace(formFile.path(), frxBounds);
    }

    void run() {
        while (!m_ended) {
            scanLine(text::trimSpaces(m_formFile.readLine()));
        }
    }

private:
    // A line the scan passes over: any line holding a brace, and the opening line of a property
    // block, which names the block and carries its identifier in braces only in some files
    // (`BeginProperty Font` stands alone in many).
    bool isPassedOver(std::u16string_view line) {
        if (text::holds(line, u"{"))
            return true;
        text::upperCaseInto(text::firstCharacters(line, 13), m_upper);
        return m_upper == u"BEGINPROPERTY";
    }

    void scanLine(std::u16string_view line) {
        if (isPassedOver(line))
            return;
        text::upperCaseInto(text::firstCharacters(line, 5), m_upper);
        if (m_upper == u"BEGIN") {
            beginControl(line);
        } else if (m_upper == u"CAPTI") {
            writeQuotedValue(line, kCaptionColumn);
        } else if (m_upper == u"TOOLT") {
            writeQuotedValue(line, kToolTipColumn);
        } else if (m_upper == u"ATTRI") {
            // The attribute lines follow the form's description: nothing after them is read.
            m_ended = true;
        } else if (m_upper == u"INDEX") {
            m_sheet.setCellText(m_row, kIndexColumn, std::u16string(text::lastCharacters(line, 3)));
        }
    }

    // A line `Begin <library>.<class> <name>`.
    void beginControl(std::u16string_view line) {
        ++m_controls;
        base::increment(m_row);
        base::increment(m_number);
        const auto rest = text::lastCharacters(line, text::lengthOf(line) - 6);
        const auto space = text::positionOf(rest, u" ");
        m_controlName.assign(text::lastCharacters(rest, text::lengthOf(rest) - space));

        // A control whose Begin line ends a list takes its class from spaces, so that it is listed
        // as an ordinary one.
        const std::u16string_view classLine = m_classFromSpaces ? std::u16string_view(u"   ") : line;
        const auto dot = text::positionOf(classLine, u".");
        const auto lastSpace = text::lastPositionOf(classLine, u" ");
        const auto className = text::middle(classLine, dot + 1, lastSpace - dot - 1);

        setStatus(m_controlName);
        writeEntryCells(true);
        if (isListBearing(className))
            scanList();
    }

    // The item lines of a list-bearing control, up to the line that ends the list.
    void scanList() {
        bool wroteItem = false;
        for (;;) {
            std::u16string_view line = text::trimSpaces(m_formFile.readLine());
            text::upperCaseInto(text::firstCharacters(line, 5), m_upper);
            if (m_upper == u"COLHE" || m_upper == u"TEXT(" || m_upper == u"TABCA") {
                line = text::lastCharacters(line, text::lengthOf(line) - 6);
                std::u16string item = quotedValue(line);
                if (m_sheet.cellText(m_row, kControlNameColumn).empty())
                    writeEntryCells(false);
                m_sheet.setCellText(m_row, kCaptionColumn, std::move(item));
                base::increment(m_row);
                base::increment(m_number);
                wroteItem = true;
            }
            // The end test is made on the line as the item test left it.
            text::upperCaseInto(text::firstCharacters(line, 3), m_upper);
            const bool nextBlock = m_upper == u"BEG";
            if (!nextBlock && m_upper != u"END")
                continue;
            // After an item the counters stand one past it; after none, still on the control.
            if (wroteItem) {
                base::decrement(m_row);
                base::decrement(m_number);
            }
            if (nextBlock) {
                // The line is not read again: the line loop takes it as its own. It stays in the
                // reader until the next line is read, which scanning it does not do.
                m_classFromSpaces = true;
                scanLine(line);
                m_classFromSpaces = false;
            }
            return;
        }
    }

    void writeQuotedValue(std::u16string_view line, std::int32_t column) {
        if (m_frxTexts) {
            if (auto stored = storedText(line)) {
                setStatus(forms::replaceLineBreaks<char16_t>(*stored, u" "));
                m_sheet.setCellText(m_row, column, std::move(*stored));
                return;
            }
        }
        std::u16string value = quotedValue(line);
        setStatus(value);
        m_sheet.setCellText(m_row, column, std::move(value));
    }

    // The text a Caption or ToolTipText line refers to in the .frx file, its line breaks as a cell
    // holds them, when it refers to one that can be read and that fits a cell. A text too long for
    // its cell is no reason to end the export: like one that cannot be read, it is warned about and
    // its reference kept.
    std::optional<std::u16string> storedText(std::u16string_view line) {
        const auto equals = line.find(u'=');
        if (equals == std::u16string_view::npos ||
            !forms::setsStoredText(base::toUtf8(line.substr(0, equals + 1))))
            return std::nullopt;
        const auto reference = forms::parseFrxReference(base::toUtf8(line.substr(equals + 1)));
        if (!reference)
            return std::nullopt;
        std::string problem;
        const auto bytes = m_frxTexts->read(*reference, problem);
        if (!bytes) {
            m_feedback.showWarning(m_frxTexts->warning(*reference, problem));
            return std::nullopt;
        }
        std::u16string text = forms::replaceLineBreaks<char16_t>(m_formFile.decode(*bytes), u"\n");
        if (text.size() > workbook::kMaxCellTextLength) {
            m_feedback.showWarning(m_frxTexts->warning(
                *reference, "it is larger than the " + std::to_string(workbook::kMaxCellTextLength) +
                                " characters a cell holds"));
            return std::nullopt;
        }
        return text;
    }

    // The form is the file's first control, whose name lands in row 2: it takes its own name, every
    // later control the form's. The form's name is taken once the control's own is in its cell, so
    // that a name too long for a cell is refused before any copy of it is made.
    void writeEntryCells(bool newControl) {
        m_sheet.setCellNumber(m_row, kNumberColumn, m_number);
        m_sheet.setCellText(m_row, kControlNameColumn, m_controlName);
        if (newControl) {
            m_formName = m_sheet.cellText(kFormRow, kControlNameColumn);
            if (m_formName.empty())
                m_formName = m_controlName;
        }
        m_sheet.setCellText(m_row, kFormNameColumn, m_formName);
    }

    // A status is shown cut to base::kShownStatusCharacters characters: what lies past twice as many
    // code units can never be shown, so a value as long as the whole form file is not copied for it.
    void setStatus(std::u16string_view value) {
        std::string status = base::toUtf8(value.substr(0, 2 * (base::kShownStatusCharacters + 1)));
        status += kDoneSuffix;
        m_feedback.setProgressStatus(status, {m_controls, m_controlCount, status});
    }

    forms::FormFileReader& m_formFile;
    Worksheet& m_sheet;
    base::RunFeedback& m_feedback;
    std::optional<forms::FrxTexts> m_frxTexts;
    const std::int64_t m_controlCount;
    std::int64_t m_controls = 0;
    base::Int16 m_row = 1;
    base::Int16 m_number = -1;
    std::u16string m_controlName;
    std::u16string m_formName;
    bool m_classFromSpaces = false;
    std::u16string m_upper;
    bool m_ended = false;
};

HeadingStyle headingStyleOf(const ExcelListInputs& inputs) {
    HeadingStyle style;
    style.bold = inputs.headingBold;
    for (std::size_t column = 0; column < inputs.columnWidths.size(); ++column)
        style.columnWidths[column] = base::fromUtf8(inputs.columnWidths[column]);
    return style;
}

// The engine quits however the run ends, discarding every workbook it did not save.
class QuitOnExit {
public:
    explicit QuitOnExit(Application& application) : m_application(application) {}
    ~QuitOnExit() { m_application.quit(); }
    QuitOnExit(const QuitOnExit&) = delete;
    QuitOnExit& operator=(const QuitOnExit&) = delete;

private:
    Application& m_application;
};

// Returns the code page the form was read in.
forms::CodePage runExport(const ExcelListInputs& inputs, base::RunFeedback& feedback) {
    // Named at once, rather than by the file error that the form file or the save would meet.
    if (inputs.formFile.empty())
        throw base::emptyFieldError(kFormFileField);
    if (inputs.workbookFile.empty())
        throw base::emptyFieldError(kWorkbookField);
    // The save would replace the form by the workbook.
    if (const auto form = base::identityOf(inputs.formFile);
        form && form == base::identityOf(inputs.workbookFile))
        throw base::outputIsAnInput(inputs.workbookFile);
    Application application;
    QuitOnExit quit(application);
    application.addWorkbook();
    Worksheet& sheet = application.activeWorkbook().activeSheet();
    sheet.setOrientation(inputs.portrait ? workbook::page_setup::Orientation::Portrait
                                         : workbook::page_setup::Orientation::Landscape);
    // Readers wrap the same text differently in the two formats, so the heights are those of the
    // format the workbook will be saved in.
    sheet.setFileFormat(workbook::fileFormatFor(inputs.workbookFile));
    if (inputs.wrapText)
        sheet.setWrapText(true);
    feedback.setStatus("");

    const HeadingStyle style = headingStyleOf(inputs);
    forms::CodePage codePage;
    {
        forms::FormFileReader formFile(inputs.formFile, inputs.encoding);
        codePage = formFile.codePage();
        // Once per form, so that a user who disagrees knows to name the page.
        feedback.setStatus(formFile.path() + ": " + formFile.codePage().describe());
        WriteHeading(sheet, 1, style);
        try {
            // Counting reads the file once more, which only a front end that shows progress wants.
            const std::int64_t controlCount =
                feedback.showsProgress() ? countControlBlocks(inputs.formFile) : 0;
            // The save comes after the scan: a .frx file that is the workbook ends the run before
            // anything is written.
            forms::FrxBounds frxBounds;
            frxBounds.output = base::identityOf(inputs.workbookFile);
            frxBounds.outputPath = inputs.workbookFile;
            WriteControlRows(formFile, sheet, feedback, inputs.resolveFrx, controlCount, frxBounds);
        } catch (...) {
            base::rethrowLocated(formFile.path(), formFile.lineNumber());
        }
    }
    // The form is the first control: its name, in row 2, titles the workbook.
    sheet.setTitle(sheet.cellText(kFormRow, kControlNameColumn));
    // Before the headings are placed by the page breaks: gnumeric wraps "Form Name" in an .xlsx,
    // so it can make row 2 taller.
    sheet.setCellText(kFormRow, kNumberColumn, std::u16string(kFormNameText));
    RepeatedHeadings headings;
    if (inputs.headingOnEachPage)
        headings = RepeatHeadings(sheet, style);
    // A large workbook takes a while to save, and the last control's status would stand meanwhile.
    feedback.setStatus(std::string(kSavingStatus) + inputs.workbookFile);
    try {
        application.activeWorkbook().saveAs(inputs.workbookFile);
    } catch (base::RunError& error) {
        error.locate(inputs.workbookFile);
        throw;
    }
    // The rows stay within the sheet, as they must; the pages past the last heading are told of.
    if (headings.sheetFull)
        feedback.showWarning("Warning: the heading could not be repeated past row " +
                             std::to_string(headings.lastHeadingRow) + ": a sheet holds at most " +
                             std::to_string(workbook::kMaxRows) + " rows");
    // Once each, after the save has measured every row, and only for a font some row needed.
    for (const workbook::font_metrics::PinnedFont& font : sheet.unreadableFontsNeeded())
        feedback.showWarning("Warning: the font " + std::string(font.name) + " (" + font.path +
                             ") cannot be read; row heights are estimated by character count");
    return codePage;
}

} // namespace

void WriteControlRows(forms::FormFileReader& formFile, Worksheet& sheet, base::RunFeedback& feedback,
                      bool resolveFrx, std::int64_t controlCount, const forms::FrxBounds& frxBounds) {
    ExcelListScanner(formFile, sheet, feedback, resolveFrx, controlCount, frxBounds).run();
}

std::int64_t countControlBlocks(const std::string& path) {
    // The scan's own tests, on the line trimmed of spaces: a block start begins with "Begin" and
    // is neither a property block nor a line holding a brace; the attribute lines end the form.
    const auto beginsWith = [](std::string_view line, std::string_view upperText) {
        return base::startsWithIgnoringAsciiCase(line, upperText);
    };
    std::int64_t count = 0;
    try {
        forms::LineReader lines(path);
        while (!lines.atEnd()) {
            std::string_view line = lines.readLine();
            const auto first = line.find_first_not_of(' ');
            line.remove_prefix(first == std::string_view::npos ? line.size() : first);
            if (beginsWith(line, "ATTRI"))
                break;
            if (beginsWith(line, "BEGIN") && !beginsWith(line, "BEGINPROPERTY") &&
                line.find('{') == std::string_view::npos)
                ++count;
        }
    } catch (const base::RunError&) {
        // The run reads the file itself and tells what is wrong with it.
        return 0;
    }
    return count;
}

ExcelListResult MakeExcelList(const ExcelListInputs& inputs, base::RunFeedback& feedback) {
    ExcelListResult result;
    {
        base::BusyPointer busy(feedback);
        try {
            result.codePage = runExport(inputs, feedback);
            result.finished = true;
        } catch (...) {
            result.error = base::currentRunError().message();
        }
    }
    if (result.finished) {
        feedback.setStatus(kFinishedStatus);
        feedback.showMessage(kDoneMessage);
    } else {
        feedback.setStatus(kStoppedStatus);
        feedback.showMessage(*result.error);
    }
    return result;
}

std::string doneStatus(const forms::CodePage& codePage) {
    return std::string(kDoneMessage) + " (" + codePage.describe() + std::string(kOtherEncodingHint);
}

} // namespace zelnor::sheet
