#pragma once

#include "base/file_handle.h"

#include <string>
#include <string_view>

namespace zelnor::base {

// A text file written one line at a time, each line followed by CR LF. Opening empties an existing
// file. Every failure is a run error naming the file: a failed open (52 bad name, 76 missing folder,
// 70 no permission, 75 a folder), a failed write (61 disk full, 57 I/O error) and a failed close,
// since buffered bytes reach the disk only then.
class TextFileWriter {
public:
    explicit TextFileWriter(std::string path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void writeLine(std::string_view line);

    // Flushes and closes, reporting what the system reports; a second call does nothing.
    void close();

    // Closes without reporting: for a run that already ends by another error.
    void abandon() noexcept;

    const std::string& path() const noexcept { return m_path; }

private:
    [[noreturn]] void throwWriteError(int systemError);

    std::string m_path;
    FileHandle m_file;
};

} // namespace zelnor::base
