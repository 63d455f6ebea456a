#pragma once

#include <cstdio>

namespace zelnor::base {

// The one owner of an open C stream: whatever way a run ends, the stream it holds is closed.
class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(std::FILE* file) noexcept : m_file(file) {}
    ~FileHandle() { abandon(); }
    FileHandle(FileHandle&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens `path` with the fopen `mode`; returns the system's error number, or 0 when it opened.
    int open(const char* path, const char* mode) noexcept;

    std::FILE* get() const noexcept { return m_file; }
    explicit operator bool() const noexcept { return m_file != nullptr; }

    // Flushes and closes: buffered bytes reach the system only here, so this is where a full disk
    // shows. Returns 0, or the system's error number of the first step that failed (EIO when it
    // gave none); the stream is closed either way, and a second call returns 0.
    int close() noexcept;

    // Closes without reporting: for a run that already ends by another error.
    void abandon() noexcept;

private:
    std::FILE* m_file = nullptr;
};

} // namespace zelnor::base
