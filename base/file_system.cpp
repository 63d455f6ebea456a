/*
 * Wraps the system calls for files so that callers get whole results: interrupted or partial
 * transfers are continued, and paths too long for one call are walked folder by folder. Files are
 * compared by device and inode, never by name, and the search of the mount table rests on that
 * same identity. Failures come back as return values with errno, while the two functions for
 * refused outputs only build a RunError and leave throwing it to the caller. Descriptors opened
 * for a step belong to a UniqueFd, so early returns close them.
 */
#include "base/file_system.h"

#include "base/run_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zelnor::base {

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The source is emptied before the old descriptor is closed, so the moved descriptor has one owner
// throughout.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release() noexcept {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Closes the held descriptor before taking the new one, so `fd` must not be the one already held.
// Without an argument the object ends up empty.
void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {

// The longest piece handed to the system in one call, well below its limit.
constexpr std::size_t kPieceLength = PATH_MAX / 2;

} // namespace

// With a PATH_MAX of 4096 a piece is 2048 bytes: a shorter path goes straight to open(2), a longer
// one is walked. `flags` and `mode` apply to the last piece alone; the folders before it are
// opened just to be stepped through.
int openPath(const std::string& path, int flags, mode_t mode) {
    if (path.size() < kPieceLength)
        return ::open(path.c_str(), flags, mode);
    UniqueFd folder;
    std::size_t start = 0;
    if (path.front() == '/') {
        folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder)
            return -1;
        start = 1;
    }
    for (;;) {
        // A relative path starts at the current folder; once a folder has been opened, the rest is
        // looked up from there.
        const int base = folder ? folder.get() : AT_FDCWD;
        if (path.size() - start < kPieceLength)
            return ::openat(base, path.c_str() + start, flags, mode);
        // Cut at the last separator of the piece; a single name longer than the piece is no name
        // the system takes.
        const std::size_t cut = path.rfind('/', start + kPieceLength);
        // A separator before `start` belongs to a piece already walked, so finding just that one
        // means the current name has no end within reach.
        if (cut == std::string::npos || cut < start) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string piece = path.substr(start, cut - start);
        start = cut + 1;
        // Doubled separators make an empty piece, which names the folder itself.
        if (piece.empty())
            continue;
        // O_PATH needs no read permission on the folder, just as the system needs none to pass
        // through it.
        UniqueFd next(::openat(base, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next)
            return -1;
        // The assignment closes the folder before it, so a deep path does not pile up open
        // descriptors.
        folder = std::move(next);
    }
}

ssize_t readSome(int descriptor, char* into, std::size_t wanted) noexcept {
    for (;;) {
        const ssize_t count = ::read(descriptor, into, wanted);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

bool readAll(int descriptor, std::uint64_t size, std::uint64_t limit, std::string& out) {
    // The limit caps the reservation, so a huge reported size cannot claim memory that would never
    // be filled.
    if (size > 0)
        out.reserve(static_cast<std::size_t>(std::min(size, limit) + 1));
    char chunk[64 * 1024];
    while (out.size() <= limit) {
        // With a limit of 10 at most 11 bytes are asked for in total; the eleventh ends the loop
        // and shows the caller that the file is too long.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit + 1 - out.size()));
        const ssize_t count = readSome(descriptor, chunk, wanted);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        out.append(chunk, static_cast<std::size_t>(count));
    }
    return true;
}

int writeAll(int descriptor, std::string_view bytes, std::size_t& written) noexcept {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        // A write that takes nothing would otherwise repeat forever, so it ends as EIO.
        if (count <= 0)
            return count < 0 ? errno : EIO;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

bool leadsToRegularFile(int folder, const char* name, unsigned char type) {
    if (type == DT_REG)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    // Flags of 0 make fstatat follow links, so a link is judged by its target, and a dangling one
    // fails the call and gives false.
    struct stat info {};
    return ::fstatat(folder, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Far more than any mount table holds; one larger is taken as unreadable.
constexpr std::uint64_t kMountTableLimit = 64ull * 1024 * 1024;

// A mount point as the mount table writes it, with its blanks, line ends and backslashes written as
// three octal digits after a backslash.
std::string unescapedMountPoint(std::string_view field) {
    std::string path;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // A blank is written \040, which gives 0 * 64 + 4 * 8 + 0 = 32. A backslash with fewer
        // than three characters after it is copied as it stands.
        if (field[at] == '\\' && field.size() - at > 3) {
            const auto digit = [&](std::size_t i) { return field[at + i] - '0'; };
            path.push_back(static_cast<char>(digit(1) * 64 + digit(2) * 8 + digit(3)));
            at += 3;
        } else {
            path.push_back(field[at]);
        }
    }
    return path;
}

} // namespace

bool isMountedOverAName(const FileIdentity& file) {
#ifdef __linux__
    UniqueFd table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!table)
        return true;
    std::string lines;
    // The size is passed as 0 because files under /proc report none. A table past the limit still
    // reads successfully, one byte over, hence the second test.
    if (!readAll(table.get(), 0, kMountTableLimit, lines) || lines.size() > kMountTableLimit)
        return true;
    // Each line: mount id, parent id, major:minor, root, mount point, ... Only a mount of the file's
    // own file system can show it, and only those mount points are looked at: looking at another
    // could wait on a network file system that does not answer.
    const std::string device = std::to_string(major(static_cast<dev_t>(file.device))) + ":" +
                               std::to_string(minor(static_cast<dev_t>(file.device)));
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        const std::string_view line(lines.data() + start, end - start);
        start = end + 1;
        std::string_view fields[5];
        std::size_t taken = 0;
        for (std::size_t at = 0; taken < 5 && at < line.size();) {
            const std::size_t blank = std::min(line.find(' ', at), line.size());
            fields[taken++] = line.substr(at, blank - at);
            at = blank + 1;
        }
        // The device is compared before the stat below, which keeps mount points of other file
        // systems untouched.
        if (taken < 5 || fields[2] != device)
            continue;
        struct stat info {};
        const std::string mountPoint = unescapedMountPoint(fields[4]);
        // Folders are passed over because an ordinary mount point is one; a match needs a
        // non-folder with the same device and inode.
        if (::stat(mountPoint.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && identityOf(info) == file)
            return true;
    }
    return false;
#else
    (void)file;
    return true;
#endif
}

RunError outputIsAnInput(const std::string& output) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(describe(ErrorNumber::PathFileAccessError)) +
                        ": the output is one of the form files")
        .locate(output);
}

RunError outputIsAFrxFile(const std::string& output) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(describe(ErrorNumber::PathFileAccessError)) +
                        ": the output is one of the .frx files")
        .locate(output);
}

std::string_view kindName(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "not a regular file";
    }
}

void raiseOpenFileLimit() noexcept {
    struct rlimit limit {};
    // Raising the soft limit up to the hard one needs no privilege; when they are equal there is
    // nothing to gain.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace zelnor::base
