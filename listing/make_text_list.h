#pragma once
// The text listing run: every control of every form file in a folder (and, recursively, the folders
// below it) written into a text file as tilde-separated records, one a line.
#include "base/run_feedback.h"
#include "forms/form_source.h"
#include "listing/record_formats.h"
#include "listing/text_list_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::listing {

// The window's names of the two fields, by which a run's messages name them.
inline constexpr std::string_view kFolderField = "Forms Folder";
inline constexpr std::string_view kOutputField = "Text Filename";

// The threads a text listing run uses by default: two fewer than the cores (at least two where
// there are two), at most 13.
unsigned defaultListingJobs() noexcept;

// What a text listing run reads from its front end at the moment it starts.
struct TextListInputs {
    std::string folder;     // Text1: the folder to list, as typed
    std::string outputFile; // Text3: the text file to write (an existing one is emptied)
    bool recursive = true;  // Check4 "Recursive"
    // How the forms are read; by default as the bytes they store, written back unchanged. The CSV
    // and JSON Lines formats always decode them, as `reading.utf8` asks.
    forms::FormReading reading{};
    // Threads that read and scan form files ahead of the writer; 1 reads them one after another.
    // The output is the same, byte for byte, whatever the number.
    unsigned jobs = defaultListingJobs();
    // A folder that does not exist, or is no folder, ends the run with error 76 naming it, rather
    // than being shown as one that holds no form file. Either way the output is left as it was.
    bool missingFolderIsError = false;
    RecordFormat format = RecordFormat::Tilde;
    // A form file whose scan ends with an error is reported and left out, with none of its records
    // written, and the run goes on with the next one, as though the file had not been there.
    bool keepGoing = false;
    // Write to the process's standard output instead, named `outputFile` in messages. It is no file
    // of the tree, so it is neither locked nor checked against the forms.
    bool toStandardOutput = false;
    // The kinds of file the walk lists: by default the .frm files alone.
    FormKinds kinds{};

    bool operator==(const TextListInputs&) const = default;
};

struct TextListResult {
    // True when the run reached its end ("...Finished"), also when no form file was found.
    bool finished = false;
    // The controls processed: the sum of ControlCount over the form files read.
    std::int64_t total = 0;
    // The form files found.
    std::int32_t fileCount = 0;
    // The errors the walk reported ("... In ListFiles"), each a folder or form file the listing
    // misses although the run finishes; with keepGoing also each project of a group passed over.
    std::int32_t listingErrors = 0;
    // With keepGoing: the form files left out by an error.
    std::int32_t failedFiles = 0;
    // The message of the error that ended the run, when one did (already shown through feedback).
    std::optional<std::string> error;
};

// Runs the listing. Talks back only through `feedback`: the busy pointer for the whole run, the
// status texts "...Busy: <path>" (each followed by a repaint) and "...Finished - Control's
// processed: <total>" (followed by " (incomplete: N folder(s) not fully listed)" when the walk reported
// errors), and message boxes. An empty folder or output name ends the run at once,
// naming the field, before anything is opened (an empty folder would otherwise be the root). A folder
// that is missing or is no folder leaves an existing output as it was and makes no new one. An error that
// ends the run is shown as a message naming the error, the file and the line where it arose; the records
// written before it stay in the output file, every file is closed and the status line is left without
// "...Finished".
//
// With keepGoing, each form file left out is shown as the message "FILE:LINE: Error N: description"
// (without ":LINE" when the error has no line), and a finished run ends with the status "<listed> of
// <found> form files listed, <failed> failed, <total> controls".
TextListResult MakeTextList(const TextListInputs& inputs, TextListState& state, base::RunFeedback& feedback);

} // namespace zelnor::listing
