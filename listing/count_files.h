#pragma once
#include "base/int16.h"
#include "base/run_feedback.h"
#include "listing/text_list_state.h"

#include <cstdint>
#include <string>

namespace zelnor::listing {

// Appends the path of every form file (a file whose name ends in ".frm", in any letter case) in
// `Directory` to state.FileList and returns how many it found; with `Recursive` equal to -1 it walks
// the folders below as well, depth first, in the order the system lists them. A path is
// CheckBS(Directory) followed by the name, as typed. Links to folders are not entered, so the walk
// ends on a link loop. Only regular files, and links to them, are form files: a FIFO, device or
// socket named ".frm" is passed over. Folders are opened relative to the folder above them, so
// neither the length of a path nor the depth of the tree sets a limit.
//
// When state.WatchedFile is set, state.WatchedFileListed tells whether a stored path leads to it,
// and with state.WatchFrxFiles, state.WatchedFileIsFrx whether a ".frx" file (in any letter case)
// beside a form file does.
//
// A `Directory` that is missing or is no folder counts 0 without a message, and sets
// state.FolderMissing. A folder that exists but cannot be read counts 0 with the message
// "Error N: description In ListFiles (Directory)", and the walk goes on; so does a subfolder that
// is gone or is no folder any more when the walk comes to it (error 76, Path not found). An error met while a
// folder is listed (the 32,768th form file of a run, whose slot number no 16-bit FileIndex can hold; a lack
// of memory) ends that folder's listing with the message "Error N: description In ListFiles (Directory)" and
// makes it count 0; the paths it had stored stay, and the enclosing folder goes on with its next entry.
std::int32_t CountFiles(const std::string& Directory, base::Int16 Recursive, TextListState& state,
                        base::RunFeedback& feedback);

} // namespace zelnor::listing
