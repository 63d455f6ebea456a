/*
 * Opens form files without risking a wait on a special file, and reads them whole. openFormFile()
 * opens the path without blocking, then judges the descriptor itself by fstat, so the kind and
 * size belong to the file that was opened. readFormFile() builds on it and adds the size limit.
 */
#include "forms/form_file.h"

#include "base/ascii.h"
#include "base/file_name.h"
#include "base/run_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace zelnor::forms {

using base::ErrorNumber;
using base::RunError;
using base::UniqueFd;

namespace {

// An unnamed pipe (the standard input, say) carries a form from a program that writes it; a FIFO
// on disk could be one that no program ever writes.
bool isUnnamedPipe(int fd, const struct stat& info) {
#ifdef __linux__
    // Linux keeps unnamed pipes on a file system of their own, whereas a FIFO on disk reports the
    // one it lies on.
    struct statfs fileSystem {};
    return S_ISFIFO(info.st_mode) && ::fstatfs(fd, &fileSystem) == 0 && fileSystem.f_type == PIPEFS_MAGIC;
#else
    (void)fd;
    (void)info;
    // Without that file system to ask, a pipe cannot be told from a FIFO, so both are refused.
    return false;
#endif
}

RunError notARegularFile(const std::string& path, mode_t mode) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(describe(ErrorNumber::PathFileAccessError)) + ": the form file is " +
                        std::string(base::kindName(mode)) + ", not a regular file")
        .locate(path);
}

} // namespace

UniqueFd openFormFile(const std::string& path, FormFileInfo& formFile, bool followLastLink) {
    UniqueFd file(
        base::openPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLastLink ? 0 : O_NOFOLLOW)));
    struct stat info {};
    if (!file) {
        // Saved first, because the stat call below may overwrite errno.
        const int error = errno;
        // A socket cannot be opened at all: named by its kind, as the other special files are.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw notARegularFile(path, info.st_mode);
        throw base::fileError(error, false).locate(path);
    }
    if (::fstat(file.get(), &info) != 0)
        throw base::fileError(errno, false).locate(path);
    // Opening a folder read-only succeeds, so it has to be caught here.
    if (S_ISDIR(info.st_mode))
        throw RunError(ErrorNumber::PathFileAccessError).locate(path);
    formFile.regular = S_ISREG(info.st_mode);
    if (!formFile.regular) {
        if (!isUnnamedPipe(file.get(), info))
            throw notARegularFile(path, info.st_mode);
        // A pipe is read as it is written.
        const int flags = ::fcntl(file.get(), F_GETFL);
        // Still non-blocking, a read from an empty pipe would fail with EAGAIN instead of waiting
        // for the writer.
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            throw base::fileError(errno, false).locate(path);
    }
    formFile.identity = base::identityOf(info);
    // A pipe's st_size does not tell how much will come, so it counts as 0.
    formFile.size = formFile.regular && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return file;
}

bool isFormFileName(std::string_view name) {
    return base::endsWithIgnoringAsciiCase(name, ".FRM");
}

std::string readFormFile(const std::string& path, std::uint64_t limit) {
    base::checkFileName(path);
    FormFileInfo info;
    const UniqueFd file = openFormFile(path, info);
    std::string bytes;
    if (!base::readAll(file.get(), info.size, limit, bytes))
        throw RunError(ErrorNumber::DeviceIoError).locate(path);
    // Tests the bytes actually read, since info.size is 0 for a pipe and a file can grow after it
    // is opened. The default limit prints as 268435456 / 1048576 = 256 MB.
    if (bytes.size() > limit)
        throw RunError(ErrorNumber::OutOfMemory, std::string(describe(ErrorNumber::OutOfMemory)) +
                                                     ": the form file is larger than " +
                                                     std::to_string(limit / (1024 * 1024)) + " MB")
            .locate(path);
    return bytes;
}

} // namespace zelnor::forms
