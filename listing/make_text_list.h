#pragma once
// The text listing run: every control of every form file in a folder (and, recursively, the folders
// below it) written into a text file as tilde-separated records, one a line.
#include "base/run_feedback.h"
#include "listing/form_source.h"
#include "listing/text_list_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::listing {

// The window's names of the two fields, by which a run's messages name them.
inline constexpr std::string_view kFolderField = "Forms Folder";
inline constexpr std::string_view kOutputField = "Text Filename";

// The threads a text listing run uses by default: two for three cores (at least two where there
// are two), at most 12.
unsigned defaultListingJobs() noexcept;

// What a text listing run reads from its front end at the moment it starts.
struct TextListInputs {
    std::string folder;     // Text1: the folder to list, as typed
    std::string outputFile; // Text3: the text file to write (an existing one is emptied)
    bool recursive = true;  // Check4 "Recursive"
    // How the forms are read; by default as the bytes they store, written back unchanged.
    FormReading reading{};
    // Threads that read and scan form files ahead of the writer; 1 reads them one after another.
    // The output is the same, byte for byte, whatever the number.
    unsigned jobs = defaultListingJobs();
    // A folder that does not exist, or is no folder, ends the run with error 76 naming it, rather
    // than being shown as one that holds no form file. Either way the output is left as it was.
    bool missingFolderIsError = false;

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
    // misses although the run finishes.
    std::int32_t listingErrors = 0;
    // The message of the error that ended the run, when one did (already shown through feedback).
    std::optional<std::string> error;
};

// Runs the listing. Talks back only through `feedback`: the busy pointer for the whole run, the
// status texts "...Busy: <path>" (each followed by a repaint) and "...Finished - Control's
// processed: <total>", and message boxes. An empty folder or output name ends the run at once,
// naming the field, before anything is opened (an empty folder would otherwise be the root). A folder
// that is missing or is no folder leaves an existing output as it was and makes no new one. An error that
// ends the run is shown as a message naming the error, the file and the line where it arose; the records
// written before it stay in the output file, every file is closed and the status line is left without
// "...Finished".
TextListResult MakeTextList(const TextListInputs& inputs, TextListState& state, base::RunFeedback& feedback);

} // namespace zelnor::listing
