/*
 * Holds one C stream at a time and turns the failures of opening and closing it into system error
 * numbers. Opening and move assignment first drop the held stream through the silent close, so a
 * caller that must know its data was written calls close() before either.
 */
#include "base/file_handle.h"

#include <cerrno>

namespace zelnor::base {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        abandon();
        m_file = other.m_file;
        other.m_file = nullptr;
    }
    return *this;
}

int FileHandle::open(const char* path, const char* mode) noexcept {
    abandon();
    errno = 0;
    m_file = std::fopen(path, mode);
    // Zero means success to the caller, so a failure that left errno unset becomes EIO.
    if (m_file == nullptr)
        return errno != 0 ? errno : EIO;
    return 0;
}

int FileHandle::close() noexcept {
    if (m_file == nullptr)
        return 0;
    std::FILE* file = m_file;
    // Cleared before any step can fail, so the destructor never closes the stream again.
    m_file = nullptr;
    // A write that failed earlier leaves the stream's error mark even when the flush succeeds.
    const bool failedBefore = std::ferror(file) != 0;
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !failedBefore;
    const int flushError = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    if (!flushed)
        return flushError != 0 ? flushError : EIO;
    if (!closed)
        return closeError != 0 ? closeError : EIO;
    return 0;
}

void FileHandle::abandon() noexcept {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

} // namespace zelnor::base
