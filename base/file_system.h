#pragma once
// The few system file operations the runs share: owning a file descriptor, telling whether two
// names lead to the same file, opening paths longer than the system takes at once, and naming the
// kind of a file that is not a regular one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct stat;

namespace zelnor::base {

// A file as the system knows it, whatever names lead to it: two names with the same identity
// (hard links, or symbolic links followed) are one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` leads to, links followed; nothing when it cannot be found.
std::optional<FileIdentity> identityOf(const std::string& path);
// The identity of the file that `info` describes.
FileIdentity identityOf(const struct stat& info);

// A file descriptor closed with its owner.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    int release() noexcept;
    void reset(int fd = -1) noexcept;

private:
    int m_fd = -1;
};

// Opens `path` as open(2) does, also when it is longer than the system takes in one call: such a
// path is opened piece by piece, each piece relative to the folder the one before it opened, which
// resolves it exactly as the system would. -1 with errno set when it fails.
int openPath(const std::string& path, int flags, mode_t mode = 0);

class RunError;

// One read(2) of up to `wanted` bytes, retried when a signal interrupts it: the bytes read, 0 at the
// end, -1 with errno set when it fails.
ssize_t readSome(int descriptor, char* into, std::size_t wanted) noexcept;

// Reads `descriptor` to its end into `out`, at most `limit` bytes and one more when there are more,
// so that a caller can tell a file past its limit; false on a failed read (errno set). `size` is the
// size the file had when it was opened (0 when unknown), room made for at once.
bool readAll(int descriptor, std::uint64_t size, std::uint64_t limit, std::string& out);

// Writes the whole of `bytes` to `descriptor`, write(2) retried when a signal interrupts it or it
// takes only a part. 0 when all were written; otherwise the error (errno, or EIO for a write that
// took nothing), with `written` telling how many bytes reached the descriptor before it.
int writeAll(int descriptor, std::string_view bytes, std::size_t& written) noexcept;

// Whether the entry `name` of the open folder `folder` is a regular file, or a symbolic link that
// leads to one, as the walk takes form files. `type` is the kind the folder's listing gave (a
// dirent's d_type); only where it gives none, or a link, is the entry looked up. Nothing is opened.
bool leadsToRegularFile(int folder, const char* name, unsigned char type);

// Whether `file` is mounted over a name of its own (a bind mount of a file), so that the name shows
// in its folder as the file it covers. True as well when the mounts cannot be read.
bool isMountedOverAName(const FileIdentity& file);

// Error 75 naming `output`: a run's output that is one of the files it reads, which writing it would
// destroy before it is read.
RunError outputIsAnInput(const std::string& output);

// Error 75 naming `output`: a --frx run's output that is one of the .frx files its forms refer to.
RunError outputIsAFrxFile(const std::string& output);

// "a FIFO", "a character device" ... for a file mode that is neither a regular file nor a folder.
std::string_view kindName(mode_t mode);

// Lets the process hold as many open files as its hard limit allows, for a run that keeps a
// temporary file open for each of many files until it renames them all; the usual soft limit of
// 1,024 would end such a run at a few hundred files. Where the system refuses, the limit stays.
void raiseOpenFileLimit() noexcept;

} // namespace zelnor::base
