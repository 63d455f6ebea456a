#include "listing/make_text_list.h"

#include "base/run_error.h"
#include "base/text.h"
#include "base/text_file_writer.h"
#include "forms/line_reader.h"
#include "listing/count_files.h"
#include "listing/file_names.h"
#include "listing/project_file.h"
#include "listing/read_ahead.h"
#include "listing/text_list_scanner.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <functional>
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

// How a form left out by --keep-going is reported: "FILE:LINE: Error N: description", the place
// the error names (a .frx file's, a project's line) or else `path` and `line`.
std::string leftOutMessage(const base::RunError& error, const std::string& path, std::int64_t line) {
    std::string message = error.file().empty() ? path : error.file();
    if (!error.file().empty())
        line = error.line();
    if (line > 0)
        message += ":" + std::to_string(line);
    return message + ": Error " + std::to_string(error.number()) + ": " + error.description();
}

// The files a project names, in the slots of FileList, as a walk stores the files it finds.
void storeProjectFiles(const ProjectListing& project, TextListState& state) {
    for (const auto& entry : project.entries) {
        if (state.FileIndex == INT16_MAX)
            throw base::RunError(base::ErrorNumber::Overflow).locate(entry.projectFile, entry.line);
        ++state.FileIndex;
        state.FileList.back() = entry.path;
        state.FileList.emplace_back();
        if (state.WatchedFile && !state.WatchedFileListed &&
            base::identityOf(entry.path) == state.WatchedFile)
            state.WatchedFileListed = true;
    }
}

// The output file as the scanner's record sink. While it holds, the records of the form file being
// scanned are kept back until the file is known to have been read without an error.
class OutputRecords : public RecordSink {
public:
    // Record files are named relative to `folderPrefix` (the folder as the walk began its paths).
    OutputRecords(base::TextFileWriter& output, RecordFormat format, std::string folderPrefix)
        : m_output(output), m_format(format), m_folderPrefix(std::move(folderPrefix)) {}
    void writeRecord(std::string_view record, RecordOrigin) override {
        if (!m_holding) {
            m_output.writeLine(record);
            return;
        }
        m_held.append(record);
        m_held.append("\r\n");
    }
    void writeRecords(std::string_view records) override { writeText(records); }
    bool wantsFields() const noexcept override { return m_format != RecordFormat::Tilde; }
    void writeFields(const RecordFields& fields, std::string_view, RecordOrigin) override {
        if (fields.path != m_lastPath) {
            m_lastPath = fields.path;
            m_fileName = recordFileName(fields.path, m_folderPrefix);
        }
        m_record.clear();
        appendRecord(m_format, m_fileName, fields, m_record);
        writeText(m_record);
    }

    void hold() { m_holding = true; }
    void commit() {
        m_holding = false;
        if (!m_held.empty())
            m_output.writeLines(m_held);
        m_held.clear();
    }
    void drop() {
        m_holding = false;
        m_held.clear();
    }

private:
    void writeText(std::string_view lines) {
        if (m_holding)
            m_held.append(lines);
        else
            m_output.writeLines(lines);
    }
    base::TextFileWriter& m_output;
    const RecordFormat m_format;
    const std::string m_folderPrefix;
    bool m_holding = false;
    std::string m_held;
    std::string m_record;
    std::string m_lastPath;
    std::string m_fileName;
};

// The form files of one run, listed in FileList order into the output: each file opened (unless
// a worker read it ahead), announced in the status line and scanned, in that order.
class FormFileLister {
public:
    FormFileLister(TextListState& state, base::TextFileWriter& output, OutputRecords& records,
                   forms::FormOpener& opener, base::RunFeedback& feedback, TextListResult& result,
                   bool keepGoing, bool outputIsAFile)
        : m_state(state), m_output(output), m_records(records), m_scanner(state.ControlCount, m_records),
          m_opener(opener), m_feedback(feedback), m_result(result), m_keepGoing(keepGoing),
          m_outputIsAFile(outputIsAFile) {}

    // A file in order: one a worker read ahead (and left to this scan), or, when `ahead` holds no
    // reader, one opened here as the run reads forms.
    // With `origin`, the file is one a project names: an error opening it is located at the
    // project's line that names it.
    void listInOrder(const std::string& path, ReadAheadFile* ahead, const ProjectEntry* origin = nullptr) {
        if (ahead && ahead->reader) {
            // FormOpener::open reads a decoded form (one it announces) from memory, which is no
            // file to compare, whatever the worker read its lines from.
            const base::FileIdentity identity =
                ahead->announcement ? base::FileIdentity() : ahead->reader->identity();
            m_opener.openedElsewhere(path, std::move(ahead->announcement), ahead->textsEncoding);
            announce(path, identity);
            m_opener.announce();
            m_scanner.setStoredTexts(m_opener.storedTexts());
            scan(*ahead->reader);
            return;
        }
        std::unique_ptr<forms::LineReader> formFile;
        // A form that cannot be opened is left out as one that cannot be read to its end is.
        try {
            formFile = m_opener.open(path);
        } catch (...) {
            base::RunError error = base::currentRunError();
            if (origin && error.errorNumber() != base::ErrorNumber::OutOfMemory) {
                error = base::RunError(error.errorNumber(), error.description() + ": " + origin->named);
                error.locate(origin->projectFile, origin->line);
            }
            if (!m_keepGoing || error.errorNumber() == base::ErrorNumber::OutOfMemory)
                throw error;
            leaveOut(error, path, 0);
            return;
        }
        announceOpened(*formFile);
        scan(*formFile);
    }

    // A file a worker read ahead and scanned on its own: its records are taken as they are,
    // unless what it inherits changes them, when it is scanned again here.
    void listReadAhead(const std::string& path, ReadAheadFile& file, const ProjectEntry* origin) {
        if (!file.alone) {
            listInOrder(path, &file, origin);
            return;
        }
        announce(path, file.identity);
        // A form a worker decoded tells its code page after its busy line, as opened here.
        if (file.announcement) {
            m_opener.openedElsewhere(path, std::move(file.announcement), file.textsEncoding);
            m_opener.announce();
        }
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
        if (m_outputIsAFile && identity == m_output.identity())
            throw base::outputIsAnInput(m_output.path());
        m_state.ControlCount = 0;
        ++m_announced;
        m_feedback.setProgressStatus(std::string(kBusyStatus) + path,
                                     {m_announced, m_result.fileCount, path});
        m_feedback.repaint();
    }

    void announceOpened(forms::LineReader& formFile) {
        announce(formFile.path(), formFile.identity());
        m_opener.announce();
        m_scanner.setStoredTexts(m_opener.storedTexts());
    }

    void scan(forms::LineReader& formFile) {
        if (!m_keepGoing) {
            try {
                m_scanner.scanFormFile(formFile);
            } catch (...) {
                // An error of the output file already names that file; any other arose here.
                base::rethrowLocated(formFile.path(), formFile.lineNumber());
            }
            m_result.total += m_state.ControlCount;
            return;
        }
        CarriedState before = m_scanner.state();
        m_records.hold();
        try {
            m_scanner.scanFormFile(formFile);
        } catch (...) {
            m_records.drop();
            m_scanner.restoreState(std::move(before));
            leaveOut(base::currentRunError(), formFile.path(), formFile.lineNumber());
            return;
        }
        // The output's own errors end the run, held or not.
        m_records.commit();
        m_result.total += m_state.ControlCount;
    }

    // Reports `error` as the reason the form at `path` is left out; a lack of memory, or an error of
    // the output, still ends the run.
    void leaveOut(const base::RunError& error, const std::string& path, std::int64_t line) {
        if (error.errorNumber() == base::ErrorNumber::OutOfMemory || error.file() == m_output.path())
            throw error;
        m_feedback.showMessage(leftOutMessage(error, path, line));
        m_state.ControlCount = 0;
        ++m_result.failedFiles;
    }

    TextListState& m_state;
    base::TextFileWriter& m_output;
    OutputRecords& m_records;
    TextListScanner m_scanner;
    forms::FormOpener& m_opener;
    base::RunFeedback& m_feedback;
    TextListResult& m_result;
    const bool m_keepGoing;
    // Standard output is none of the forms, and has no identity to compare.
    const bool m_outputIsAFile;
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

// The final status; a listing that missed folders says so after the total, so that it is not taken
// for a complete one once the messages are closed.
std::string finishedStatus(const TextListResult& result) {
    std::string status = std::string(kFinishedStatus) + std::to_string(result.total);
    if (result.listingErrors > 0)
        status += " (incomplete: " + std::to_string(result.listingErrors) +
                  (result.listingErrors == 1 ? " folder" : " folders") + " not fully listed)";
    return status;
}

} // namespace

unsigned defaultListingJobs() noexcept {
    // A core for the writer, and one for the walk and the system. Each worker keeps a buffer of its
    // own, about 2 MB a worker at the most forms: past 13 the run would pass its 40 MB.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores > 2 ? cores - 2 : cores, std::min(cores, 2u), 13u);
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
        base::TextFileWriter output = inputs.toStandardOutput
                                          ? base::TextFileWriter::standardOutput(inputs.outputFile)
                                          : base::TextFileWriter(inputs.outputFile);
        state.reset();
        if (!inputs.toStandardOutput)
            state.WatchedFile = output.identity();
        state.WatchFrxFiles = inputs.reading.resolveFrx;
        state.ListedKinds = inputs.kinds;
        MessageCounter walkFeedback(feedback);
        forms::FormReading reading = inputs.reading;
        if (inputs.format != RecordFormat::Tilde)
            reading.utf8 = true;
        // A link among the .frx files is followed only into the listed tree, which the walk never
        // leaves; and the output, which the walk shows to be none of them, must not become one.
        forms::FrxBounds frxBounds;
        if (inputs.reading.resolveFrx) {
            const base::UniqueFd top(
                base::openPath(CheckBS(inputs.folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat info {};
            if (top && ::fstat(top.get(), &info) == 0)
                frxBounds.linksWithin = base::identityOf(info);
        }
        if (!inputs.toStandardOutput) {
            frxBounds.output = output.identity();
            frxBounds.outputPath = output.path();
        }
        std::optional<forms::FormOpener> opener;
        std::string folderPrefix;
        const auto openForms = [&](const std::string& root) {
            opener.emplace(reading, feedback, std::move(frxBounds), root);
            folderPrefix = root;
        };
        // Workers read and scan forms, decoding those of a decoded listing, and hand over their
        // records in the listing's format. Forms whose texts come from .frx files they read and
        // decode, and the writer scans, as it opens their .frx files in order. They begin as soon
        // as a walk has found a second form, reading while it goes on and while the output is
        // emptied; neither touches what they read.
        std::optional<ReadAhead> readAhead;
        const auto readAheadOf = [&](std::span<const std::string> paths) {
            std::optional<ReadAheadDecoding> decoding;
            ReadAheadLimits limits;
            if (reading.utf8 || reading.resolveFrx) {
                decoding = ReadAheadDecoding{reading, &opener->folders(), !reading.resolveFrx, inputs.format,
                                             folderPrefix};
                limits = kDecodingLimits;
            }
            if (paths.empty())
                readAhead.emplace(inputs.jobs, limits, std::move(decoding));
            else
                readAhead.emplace(paths, inputs.jobs, limits, std::move(decoding));
        };
        // A project names its files; a folder is walked for them.
        std::optional<ProjectListing> project;
        if (isProjectFileName(inputs.folder)) {
            try {
                std::function<void(const base::RunError&)> passOver;
                if (inputs.keepGoing)
                    passOver = [&](const base::RunError& error) {
                        // A project passed over is no form file, but the listing misses its files.
                        feedback.showMessage(leftOutMessage(error, inputs.folder, 0));
                        ++result.listingErrors;
                    };
                project = readProject(inputs.folder, passOver);
                storeProjectFiles(*project, state);
            } catch (...) {
                output.discard();
                throw;
            }
            result.fileCount = state.FileIndex;
            openForms(project->root);
        } else {
            openForms(CheckBS(inputs.folder));
            // The paths are the walk's, which stay where they are (TextListState::FileStored).
            const std::string* firstPath = nullptr;
            bool feeding = inputs.jobs > 1;
            if (feeding)
                state.FileStored = [&](const std::string& path) {
                    if (!feeding)
                        return;
                    try {
                        if (!readAhead && !firstPath) {
                            firstPath = &path;
                            return;
                        }
                        if (!readAhead) {
                            readAheadOf({});
                            readAhead->addPath(*firstPath);
                        }
                        readAhead->addPath(path);
                    } catch (...) {
                        // The walk goes on, and the forms are read in order.
                        readAhead.reset();
                        feeding = false;
                    }
                };
            struct StopFeeding {
                TextListState& state;
                ~StopFeeding() { state.FileStored = nullptr; }
            } stopFeeding{state};
            result.fileCount = CountFiles(inputs.folder, inputs.recursive ? -1 : 0, state, walkFeedback);
            if (readAhead)
                readAhead->endOfPaths();
        }
        result.listingErrors += walkFeedback.messages();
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
        // Slots 1 to count: the paths in listing order.
        if (project && inputs.jobs > 1 && count > 1)
            readAheadOf(std::span(paths).subspan(1, count));
        if (readAhead && readAhead->threads() == 0)
            readAhead.reset();
        output.empty();
        if (inputs.format == RecordFormat::Csv)
            output.writeLine(csvHeader());
        if (result.fileCount == 0)
            feedback.showMessage(std::string(kNoFormFiles) + " (" + inputs.folder + ")");
        OutputRecords records(output, inputs.format, folderPrefix);
        // A CSV field keeps a stored text's line breaks inside its quotes.
        if (inputs.format == RecordFormat::Csv)
            output.recordsMayHoldQuotedLineBreaks();
        const auto originOf = [&project](std::size_t slot) -> const ProjectEntry* {
            return project ? &project->entries[slot - 1] : nullptr;
        };
        FormFileLister lister(state, output, records, *opener, feedback, result, inputs.keepGoing,
                              !inputs.toStandardOutput);
        if (readAhead)
            for (std::size_t slot = 1; slot <= count; ++slot)
                lister.listReadAhead(paths[slot], readAhead->take(), originOf(slot));
        if (!readAhead)
            for (std::size_t slot = 1; slot <= count; ++slot)
                lister.listInOrder(paths.at(slot), nullptr, originOf(slot));
        lister.finish();
        output.close();
        result.finished = true;
        feedback.setStatus(finishedStatus(result));
        if (inputs.keepGoing)
            feedback.setStatus(base::text::withThousands(result.fileCount - result.failedFiles) + " of " +
                               base::text::withThousands(result.fileCount) + " form files listed, " +
                               base::text::withThousands(result.failedFiles) + " failed, " +
                               base::text::withThousands(result.total) + " controls");
        return result;
    } catch (...) {
        result.error = base::currentRunError().message();
    }
    feedback.setStatus(std::string(kStoppedStatus) + std::to_string(result.total));
    feedback.showMessage(*result.error);
    return result;
}

} // namespace zelnor::listing
