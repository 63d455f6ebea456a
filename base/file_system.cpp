#include "base/file_system.h"

#include "base/run_error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace zelnor::base {

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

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

void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {

// The longest piece handed to the system in one call, well below its limit.
constexpr std::size_t kPieceLength = PATH_MAX / 2;

} // namespace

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
        const int base = folder ? folder.get() : AT_FDCWD;
        if (path.size() - start < kPieceLength)
            return ::openat(base, path.c_str() + start, flags, mode);
        // Cut at the last separator of the piece; a single name longer than the piece is no name
        // the system takes.
        const std::size_t cut = path.rfind('/', start + kPieceLength);
        if (cut == std::string::npos || cut < start) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string piece = path.substr(start, cut - start);
        start = cut + 1;
        // Doubled separators make an empty piece, which names the folder itself.
        if (piece.empty())
            continue;
        UniqueFd next(::openat(base, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next)
            return -1;
        folder = std::move(next);
    }
}

namespace {

// An unnamed pipe (the standard input, say) carries a form from a program that writes it; a FIFO
// on disk could be one that no program ever writes.
bool isUnnamedPipe(int fd, const struct stat& info) {
#ifdef __linux__
    struct statfs fileSystem {};
    return S_ISFIFO(info.st_mode) && ::fstatfs(fd, &fileSystem) == 0 && fileSystem.f_type == PIPEFS_MAGIC;
#else
    (void)fd;
    (void)info;
    return false;
#endif
}

RunError notARegularFile(const std::string& path, mode_t mode) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(describe(ErrorNumber::PathFileAccessError)) + ": the form file is " +
                        std::string(kindName(mode)) + ", not a regular file")
        .locate(path);
}

} // namespace

UniqueFd openFormFile(const std::string& path, FileIdentity& identity) {
    UniqueFd file(openPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file) {
        const int error = errno;
        // A socket cannot be opened at all: named by its kind, as the other special files are.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw notARegularFile(path, info.st_mode);
        throw fileError(error, false).locate(path);
    }
    if (::fstat(file.get(), &info) != 0)
        throw fileError(errno, false).locate(path);
    if (S_ISDIR(info.st_mode))
        throw RunError(ErrorNumber::PathFileAccessError).locate(path);
    if (!S_ISREG(info.st_mode)) {
        if (!isUnnamedPipe(file.get(), info))
            throw notARegularFile(path, info.st_mode);
        // A pipe is read as it is written.
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            throw fileError(errno, false).locate(path);
    }
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return file;
}

RunError outputIsAnInput(const std::string& output) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(describe(ErrorNumber::PathFileAccessError)) +
                        ": the output is one of the form files")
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

} // namespace zelnor::base
