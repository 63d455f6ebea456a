#include "listing/count_files.h"

#include "base/ascii.h"
#include "base/run_error.h"
#include "forms/form_file.h"
#include "listing/directory_listing.h"
#include "listing/file_names.h"
#include "listing/form_kinds.h"

#include <cerrno>
#include <climits>
#include <optional>

namespace zelnor::listing {

namespace {

constexpr base::Int16 kTrue = -1;

// A .frm file by its name alone, as always; the other kinds asked for by their content too.
bool isListedFormFile(std::string_view name, const std::string& folderPath, FormKinds kinds) {
    if (forms::isFormFileName(name))
        return kinds.holds(kFormKind);
    const auto kind = formKindOfName(name);
    return kind && *kind != kFormKind && kinds.holds(*kind) &&
           isFormDescriptionFile(folderPath + std::string(name));
}

bool isFrxFileName(std::string_view name) {
    return base::endsWithIgnoringAsciiCase(name, ".FRX");
}

void storePath(TextListState& state, std::string path) {
    // The last slot is always the empty one the next path goes into; a slot number past 32767 does
    // not fit FileIndex, which ends the folder's listing before anything is stored.
    state.FileIndex = base::toInt16(static_cast<std::int64_t>(state.FileList.size()) - 1);
    state.FileList[static_cast<std::size_t>(state.FileIndex)] = std::move(path);
    state.FileList.emplace_back();
    if (state.FileStored)
        state.FileStored(state.FileList[static_cast<std::size_t>(state.FileIndex)]);
}

// An error that ends the listing of `Directory`: the run goes on without the rest of it, and says
// which folder it was.
void showListFilesError(base::RunFeedback& feedback, const base::RunError& error,
                        const std::string& Directory) {
    feedback.showMessage("Error " + std::to_string(error.number()) + ": " + error.description() +
                         " In ListFiles (" + Directory + ")");
}

// A folder that exists but cannot be read: the run goes on without it, and says so.
void showFolderError(base::RunFeedback& feedback, int systemError, const std::string& Directory) {
    // A folder that went away, or is no folder any more, is a path not found.
    const base::RunError error = systemError == ENOENT || systemError == ENOTDIR
                                     ? base::RunError(base::ErrorNumber::PathNotFound)
                                     : base::fileError(systemError, false);
    showListFilesError(feedback, error, Directory);
}

// `lookUpEach`: every form file's entry is looked up to tell whether it leads to the watched file.
std::int32_t countIn(DirectoryListing* parent, const std::string& Directory, base::Int16 Recursive,
                     TextListState& state, base::RunFeedback& feedback, bool lookUpEach);

// Lists one folder; the listing is closed when this returns, also when an error leaves it.
std::int32_t listFolder(DirectoryListing* parent, const std::string& Directory, base::Int16 Recursive,
                        TextListState& state, base::RunFeedback& feedback, bool lookUpEach) {
    const std::string folderPath = CheckBS(Directory);
    std::int32_t count = 0;
    DirectoryEntry entry;
    std::optional<DirectoryListing> opened;
    if (parent)
        opened.emplace(*parent, folderPath, entry);
    else
        opened.emplace(folderPath, entry);
    DirectoryListing& listing = *opened;
    if (!parent && listing.missing())
        state.FolderMissing = true;
    if (!listing.isOpen()) {
        if (listing.failure() != 0)
            showFolderError(feedback, listing.failure(), Directory);
        return 0;
    }
    // The folder's .frx files are those its forms may read.
    bool holdsForm = false;
    bool frxIsWatched = false;
    do {
        const std::string name = GetName(std::string_view(entry.fileName, kNameFieldLength));
        if (entry.attributes & kAttributeDirectory) {
            const bool isLink = (entry.attributes & kAttributeReparsePoint) != 0;
            if (name != "." && name != ".." && Recursive == kTrue && !isLink) {
                const std::int32_t found =
                    countIn(&listing, folderPath + name, kTrue, state, feedback, lookUpEach);
                if (found > INT32_MAX - count)
                    throw base::RunError(base::ErrorNumber::Overflow);
                count += found;
            }
        } else if (!(entry.attributes & kAttributeDevice) &&
                   isListedFormFile(name, folderPath, state.ListedKinds)) {
            // A FIFO or device named .frm is no form file: reading it would wait or never end.
            if (count == INT32_MAX)
                throw base::RunError(base::ErrorNumber::Overflow);
            ++count;
            storePath(state, folderPath + name);
            if (state.WatchedFile && !state.WatchedFileListed &&
                listing.leadsTo(*state.WatchedFile, lookUpEach))
                state.WatchedFileListed = true;
            holdsForm = true;
        } else if (state.WatchFrxFiles && state.WatchedFile && !frxIsWatched && isFrxFileName(name) &&
                   listing.leadsTo(*state.WatchedFile, lookUpEach)) {
            frxIsWatched = true;
        }
    } while (listing.next(entry));
    if (holdsForm && frxIsWatched)
        state.WatchedFileIsFrx = true;
    if (listing.failure() != 0) {
        showFolderError(feedback, listing.failure(), Directory);
        return 0;
    }
    return count;
}

std::int32_t countIn(DirectoryListing* parent, const std::string& Directory, base::Int16 Recursive,
                     TextListState& state, base::RunFeedback& feedback, bool lookUpEach) {
    try {
        return listFolder(parent, Directory, Recursive, state, feedback, lookUpEach);
    } catch (...) {
        showListFilesError(feedback, base::currentRunError(), Directory);
    }
    return 0;
}

} // namespace

std::int32_t CountFiles(const std::string& Directory, base::Int16 Recursive, TextListState& state,
                        base::RunFeedback& feedback) {
    const bool lookUpEach = state.WatchedFile && base::isMountedOverAName(*state.WatchedFile);
    return countIn(nullptr, Directory, Recursive, state, feedback, lookUpEach);
}

} // namespace zelnor::listing
