#pragma once
// Edited listings read back, and matched to the forms they list: the rows of a CSV or JSON Lines
// listing of a folder, in which captions, tool tips and column headings may have been changed, and
// the run that writes the changed texts back into copies of the forms.
#include "base/run_feedback.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelnor::listing {

// One record of an edited listing, as `text --format csv|jsonl` wrote it (the number and form
// columns are read but matched by nothing).
struct TranslationRow {
    std::int64_t sourceLine = 0; // the row's first line in the listing, counted from 1
    std::string file;            // as the listing names it (escapedFileName)
    std::int64_t line = 0;
    std::string control;
    std::string index;
    std::int32_t column = 0;
    std::string caption;
    std::string toolTip;
};

// The rows of the listing in `bytes` (named `path` in errors): JSON Lines when its first byte after
// an optional UTF-8 byte order mark is "{", CSV (RFC 4180: quoted fields, doubled quotes, line
// breaks inside quotes, CR LF or LF between rows) with the listing's header row otherwise. A row
// that cannot be read is error 13 naming `path` and the row's line.
std::vector<TranslationRow> parseTranslations(std::string_view bytes, const std::string& path);

struct ApplyInputs {
    std::string folder;                  // the folder, or the .vbp/.vbg project, that was listed
    std::string translations;            // the edited listing
    std::string outputFolder;            // receives each changed form at its relative path
    bool check = false;                  // report what would change, write nothing
    bool resolveFrx = false;             // captions and tool tips stored in .frx files listed as their text
    bool inPlace = false;                // replace the forms in the listed folder itself
    bool verbose = false;                // with inPlace: name each form as it is replaced
    std::optional<std::string> encoding; // the code page of every form, not decided
};

struct ApplyResult {
    bool finished = false;
    std::int64_t texts = 0; // changed, or that would change with `check`
    std::int64_t forms = 0;
};

// Matches every row to the current listing of `folder` (read as the CSV listing reads it, all four
// kinds of form file) by file, line, control, index and column, and writes each form with a
// changed text into the output folder, at the path the row's file names, with only the changed
// values replaced: encoded in the form's code page, quoted as the form format quotes. A caption or
// tool tip holding a line break, or too long for a property line of 255 characters, is appended to
// a copy of the form's .frx file (one named after a .frm form when it has none) and the value
// refers to it; with `resolveFrx`, the texts of .frx references are listed and matched as the
// listing with --frx lists them, and an edited one is appended to a copy of its .frx file, the
// reference's offset moved to it. Line breaks are stored as CR LF. Every row in error (a file not
// listed under the folder, a line that holds no such control now, a row given twice, a text the
// page cannot hold, a column heading with a line break or too long, a text for a .frx file that
// cannot be read or would grow too large) is shown as a message naming the listing's line, and
// then nothing is written. The output folder must not be the folder
// or lie inside it (error 75). Ends with the status "N texts changed in M form files", or
// "Nothing to change"; with `check`, "N texts in M form files" and nothing written. Each file is
// saved under a temporary name and renamed into place, the .frx files before the forms; a failure
// names the file, and the files saved before it stay. With `inPlace` the files themselves are
// replaced instead (no output folder then, error 5): every new file is complete beside its file,
// and every file found as it was read (a form as the listing read it, a .frx file as its copy was
// made from it, a new .frx file still missing; error 75 naming each one that changed, and nothing
// replaced), before the first rename; a rename that fails is an error naming the files replaced
// before it and those not replaced.
ApplyResult applyTranslations(const ApplyInputs& inputs, base::RunFeedback& feedback);

} // namespace zelnor::listing
