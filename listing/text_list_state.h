#pragma once
// The state a text listing run shares with whoever owns it (the window, or the command line): the
// list of form files found, the slot stored last, and the running number of the controls of the
// form file being read. The owner keeps it between runs; each run resets it before it fills it.
#include "base/file_system.h"
#include "base/int16.h"
#include "listing/form_kinds.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelnor::listing {

struct TextListState {
    TextListState() { reset(); }

    // The most paths a walk stores: slot numbers fit FileIndex.
    static constexpr std::size_t kMostFiles = 32767;

    // The starting state: slots 0 and 1, both empty (slot 0 is never used), and FileIndex 0. The
    // list has room for the most paths a walk stores from the start, so that a stored path never
    // moves while the walk goes on (FileStored may keep where it is).
    void reset() {
        FileList.reserve(kMostFiles + 2);
        FileList.assign(2, std::string());
        WatchedFile.reset();
        WatchedFileListed = false;
        WatchFrxFiles = false;
        WatchedFileIsFrx = false;
        FolderMissing = false;
        FileIndex = 0;
    }

    // Slots from 0; slot 0 unused; the last slot always empty, ready for the next path.
    std::vector<std::string> FileList;
    // A file the walk looks out for, so that a run can tell its output from the files it lists:
    // WatchedFileListed tells whether a path the walk stored leads to it (links followed).
    std::optional<base::FileIdentity> WatchedFile;
    bool WatchedFileListed = false;
    // With WatchFrxFiles, WatchedFileIsFrx tells whether a name ending ".frx" in a folder that holds a
    // form file leads to it: a file that a form's .frx references may name.
    bool WatchFrxFiles = false;
    bool WatchedFileIsFrx = false;
    // Whether the folder the walk was given is missing or is no folder.
    bool FolderMissing = false;
    // The kinds of file the walk lists; the owner sets them, and reset() leaves them.
    FormKinds ListedKinds{};
    // Told each path the walk stores, in order, as it stores it (a run that reads the forms while
    // the walk goes on), in the place it keeps until the next reset(); it must not throw.
    std::function<void(const std::string&)> FileStored;
    base::Int16 FileIndex = 0;
    base::Int16 ControlCount = 0;
};

} // namespace zelnor::listing
