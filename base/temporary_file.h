#pragma once

#include <string>
#include <sys/types.h>

namespace zelnor::base {

// The owner, mode and group that a replaced file had, for the file that takes its place.
struct FileOwnership {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// A file that is written in full under a temporary name and then renamed over its target, so that
// the target is never seen half written. The temporary name is short and unique whatever the
// target's length (".zelnor-" and eight letters or digits), in the folder given, which must be the
// target's, so that the rename stays within one file system. The file is removed again unless
// `commit` completes; `removeTemporaryFilesNow` removes it from a signal handler too.
class TemporaryFile {
public:
    // Creates the file empty and exclusively in `folder` ("" is the current folder). `mode` is the
    // mode it is created with, before the umask. A failure is the system's error, as
    // fileError(…, true) maps it, naming the folder.
    TemporaryFile(const std::string& folder, mode_t mode);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const noexcept { return m_path; }

    // Gives the file `ownership` (the owner and group only where the system lets us, the mode
    // always), has its bytes reach the disk, and renames it over `target`. A failure is the
    // system's error as fileError(…, true) maps it, and the file is removed.
    void commit(const std::string& target, const FileOwnership* ownership);

private:
    std::string m_path;
    int m_descriptor = -1;
    int m_slot = -1;
};

// Removes every temporary file that is not yet committed. Safe to call from a signal handler: it
// only calls unlink.
void removeTemporaryFilesNow() noexcept;

} // namespace zelnor::base
