#pragma once

#include "base/file_system.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace zelnor::base {

// The owner, mode and group that a replaced file had, for the file that takes its place.
struct FileOwnership {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// A file that is written in full under a temporary name and then renamed over its target, so that
// the target is never seen half written. The file lives in a folder of its own, made for it beside
// the target (".zelnor-" and six letters or digits, mode 0700, so on the target's file system and
// short whatever the target's length): no other user can see, replace or redirect a name in it.
// The folder and everything in it are removed again unless `commit` completes;
// `removeTemporaryFilesNow` removes them from a signal handler too.
class TemporaryFile {
public:
    // Makes the private folder in `folder` ("" is the current folder) and the file in it, empty.
    // `mode` is the mode the file is created with, before the umask. A failure is the system's
    // error, as fileError(…, true) maps it.
    TemporaryFile(const std::string& folder, mode_t mode);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The name under which a writer opens the file. Where the system offers it (/proc/self/fd), it
    // leads through the private folder's open descriptor, so that even a private folder renamed
    // away and replaced by another under its name is never the one written.
    const std::string& path() const noexcept { return m_path; }
    // A second name in the private folder, for a step that writes a copy of the file before it
    // puts the copy back; whatever stands there is removed with the folder.
    const std::string& scratchPath() const noexcept { return m_scratchPath; }
    // The private folder itself, reached as path() is, for a writer's own temporary files: they
    // must be unlinked as soon as they are made, since only the two names above are removed by a
    // signal handler.
    const std::string& folderPath() const noexcept { return m_folderPath; }

    // Gives the file `ownership` (the owner and group only where the system lets us, the mode
    // always), has its bytes reach the disk, renames it over `target` (a name in the folder given
    // to the constructor) and has the folder's new entry reach the disk. A failure is the system's
    // error as fileError(…, true) maps it, and the file is removed.
    void commit(const std::string& target, const FileOwnership* ownership);

    // commit in two steps, for a run that has every file complete before it renames the first:
    // `complete` gives the file `ownership` and has its bytes reach the disk (the file can no longer
    // be written after it), `replace` renames it over `target` and has the folder's entry reach the
    // disk. Each fails as commit does.
    void complete(const FileOwnership* ownership);
    void replace(const std::string& target);

    // Removes the file and its private folder now, as the destructor would; false when the folder
    // is still there (its parent folder was made read-only meanwhile), for the caller to name it.
    bool discard() noexcept;
    // The private folder as a message names it: in the folder given to the constructor.
    const std::string& shownFolder() const noexcept { return m_shownFolder; }

    // The status of `target` (a name in the folder given to the constructor) as it stands now, a
    // last link not followed; false when it cannot be had (errno tells why).
    bool targetStatus(const std::string& target, struct stat& status) const;

private:
    void removeFolder() noexcept;

    UniqueFd m_parent; // the target's folder
    UniqueFd m_folder; // the private folder
    UniqueFd m_file;
    std::string m_folderName;
    std::string m_path;
    std::string m_scratchPath;
    std::string m_folderPath;
    std::string m_shownFolder;
    int m_slot = -1;
};

// Removes every temporary file that is not yet committed, with its private folder, and has every
// private folder made from now on removed as soon as it is made (the program is about to end).
// Safe to call from a signal handler: it only calls fstat, fstatat and unlinkat.
void removeTemporaryFilesNow() noexcept;

// As removeTemporaryFilesNow, for a program about to end while a save goes on on another thread,
// outside a signal handler: whatever that save makes in its folder meanwhile is removed too (for a
// fifth of a second at most).
void removeTemporaryFilesBeforeExit() noexcept;

} // namespace zelnor::base
