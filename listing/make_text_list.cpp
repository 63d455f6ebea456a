#include "listing/make_text_list.h"

#include "base/line_reader.h"
#include "base/run_error.h"
#include "base/text_file_writer.h"
#include "listing/count_files.h"
#include "listing/file_names.h"
#include "listing/read_ahead.h"
#include "listing/text_list_scanner.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace zelnor::listing {

namespace {

constexpr std::string_view kBusyStatus = "...Busy: ";
constexpr std::string_view kFinishedStatus = "...Finished - Control's processed: ";
constexpr std::string_view kStoppedStatus = "...Stopped by an error - Control's processed: ";
constexpr std::string_view kNoFormFiles = "There are no valid *.frm files in this folder";

// The output file as the scanner's record sink.
class OutputRecords : public RecordSink {
public:
    explicit OutputRecords(base::TextFileWriter& output) : m_output(output) {}
    void writeRecord(std::string_view record, RecordOrigin) override { m_output.writeLine(record); }
    void writeRecords(std::string_view records) override { m_output.writeLines(records); }

private:
    base::TextFileWriter& m_output;
};

// The form files of one run, listed in FileList order into the output: each file opened (unless
// a worker read it ahead), announced in the status line and scanned, in that order.
class FormFileLister {
public:
    FormFileLister(TextListState& state, base::TextFileWriter& output, FormOpener& opener,
                   base::RunFeedback& feedback, TextListResult& result)
        : m_state(state), m_output(output), m_records(output), m_scanner(state.ControlCount, m_records),
          m_opener(opener), m_feedback(feedback), m_result(result) {}

    // A file in order: `formFile` read ahead whole (as the bytes it stores, which need no decoding),
    // or null to open it here as the run reads forms.
    void listInOrder(const std::string& path, std::unique_ptr<base::LineReader> formFile) {
        if (formFile) {
            announce(formFile->path(), formFile->identity());
            m_scanner.setStoredTexts(nullptr);
        } else {
            formFile = m_opener.open(path);
            announce(formFile->path(), formFile->identity());
            m_opener.announce();
            m_scanner.setStoredTexts(m_opener.storedTexts());
        }
        scan(*formFile);
    }

    // A file a worker read ahead and scanned on its own: its records are taken as they are,
    // unless what it inherits changes them, when it is scanned again here.
    void listReadAhead(const std::string& path, ReadAheadFile& file) {
        if (!file.alone) {
            listInOrder(path, std::move(file.reader));
            return;
        }
        announce(path, file.identity);
        if (m_scanner.takeAlone(*file.alone)) {
            m_state.ControlCount = file.alone->controlCount;
            m_result.total += m_state.ControlCount;
            return;
        }
        // The worker kept the bytes of every file whose scan alone may not be taken.
        m_scanner.setStoredTexts(nullptr);
        scan(*file.reader);
    }

    void finish() { m_scanner.finish(); }

private:
    // The file is opened: it is shown busy, unless it is the output itself, which a name the walk
    // listed may lead to by now.
    void announce(const std::string& path, const base::FileIdentity& identity) {
        if (identity == m_output.identity())
            throw base::outputIsAnInput(m_output.path());
        m_state.ControlCount = 0;
        ++m_announced;
        m_feedback.setProgressStatus(std::string(kBusyStatus) + path,
                                     {m_announced, m_result.fileCount, path});
        m_feedback.repaint();
    }

    void scan(base::LineReader& formFile) {
        try {
            m_scanner.scanFormFile(formFile);
        } catch (...) {
            // An error of the output file already names that file; any other arose here.
            base::rethrowLocated(formFile.path(), formFile.lineNumber());
        }
        m_result.total += m_state.ControlCount;
    }

    TextListState& m_state;
    base::TextFileWriter& m_output;
    OutputRecords m_records;
    TextListScanner m_scanner;
    FormOpener& m_opener;
    base::RunFeedback& m_feedback;
    TextListResult& m_result;
    // The files shown busy so far: the place in FileList of the one being listed.
    std::int64_t m_announced = 0;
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

} // namespace

unsigned defaultListingJobs() noexcept {
    // The single writer sets the pace: past two workers for three cores the extra ones only
    // contend for memory with it, and each holds a file's buffer more.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores * 2 / 3, std::min(cores, 2u), 12u);
}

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
        state.WatchedFile = output.identity();
        state.WatchFrxFiles = inputs.reading.resolveFrx;
        MessageCounter walkFeedback(feedback);
        result.fileCount = CountFiles(inputs.folder, inputs.recursive ? -1 : 0, state, walkFeedback);
        result.listingErrors = walkFeedback.messages();
        if (state.WatchedFileListed) {
            output.discard();
            throw base::outputIsAnInput(output.path());
        }
        if (state.WatchedFileIsFrx) {
            output.discard();
            throw base::outputIsAFrxFile(output.path());
        }
        // A mistyped folder must not cost the listing already there.
        if (state.FolderMissing) {
            output.discard();
            if (inputs.missingFolderIsError)
                throw base::RunError(base::ErrorNumber::PathNotFound).locate(inputs.folder);
            feedback.showMessage(std::string(kNoFormFiles) + " (" + inputs.folder + ")");
            result.finished = true;
            feedback.setStatus(std::string(kFinishedStatus) + "0");
            return result;
        }
        const auto& paths = state.FileList;
        const auto count = static_cast<std::size_t>(result.fileCount);
        std::optional<ReadAhead> readAhead;
        // Workers read forms as the bytes they store; decoded forms, and those whose texts come from
        // .frx files, are read in order. They start before the output is emptied, which can take a
        // while for a large file and touches nothing they read.
        const bool asStored = !inputs.reading.utf8 && !inputs.reading.resolveFrx;
        if (inputs.jobs > 1 && count > 1 && asStored) {
            // Slots 1 to count: the paths in listing order.
            readAhead.emplace(std::span(paths).subspan(1, count), inputs.jobs, ReadAheadLimits{});
            if (readAhead->threads() == 0)
                readAhead.reset();
        }
        output.empty();
        if (result.fileCount == 0)
            feedback.showMessage(std::string(kNoFormFiles) + " (" + inputs.folder + ")");

        // A link among the .frx files is followed only into the listed tree, which the walk never
        // leaves; and the output, which the walk has shown to be none of them, must not become one.
        base::FrxBounds frxBounds;
        if (inputs.reading.resolveFrx) {
            const base::UniqueFd top(
                base::openPath(CheckBS(inputs.folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat info {};
            if (top && ::fstat(top.get(), &info) == 0)
                frxBounds.linksWithin = base::identityOf(info);
        }
        frxBounds.output = output.identity();
        frxBounds.outputPath = output.path();
        FormOpener opener(inputs.reading, feedback, std::move(frxBounds));
        FormFileLister lister(state, output, opener, feedback, result);
        if (readAhead)
            for (std::size_t slot = 1; slot <= count; ++slot)
                lister.listReadAhead(paths[slot], readAhead->take());
        if (!readAhead)
            for (std::size_t slot = 1; slot <= count; ++slot)
                lister.listInOrder(paths.at(slot), nullptr);
        lister.finish();
        output.close();
        result.finished = true;
        feedback.setStatus(std::string(kFinishedStatus) + std::to_string(result.total));
        return result;
    } catch (...) {
        result.error = base::currentRunError().message();
    }
    feedback.setStatus(std::string(kStoppedStatus) + std::to_string(result.total));
    feedback.showMessage(*result.error);
    return result;
}

} // namespace zelnor::listing
