#include "base/file_system.h"

#include "base/run_error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
