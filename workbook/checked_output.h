#pragma once
// The one way the workbook writers put bytes into a file of their own making: a C stream written
// from its start, every write, seek and the final flush checked, so that a full disk or a file-size
// limit ends the save instead of leaving a workbook cut short behind a success.
#include "base/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelnor::workbook {

class CheckedOutput {
public:
    enum class Creation {
        CreateOrEmpty,
        // Refuses any name that already stands there, a link included.
        CreateNew,
    };

    // Opens `path` for writing. Every failure, here and below, is error 1004 naming the system's
    // reason, located at `path`.
    CheckedOutput(const std::string& path, Creation creation);

    // How many bytes have been written, which is where the next write goes.
    std::uint64_t offset() const noexcept { return m_offset; }

    void write(const void* bytes, std::size_t count);
    void write(const std::vector<unsigned char>& bytes) { write(bytes.data(), bytes.size()); }

    // Writes `count` bytes again at `offset`, before the end, and goes back to the end.
    void rewrite(std::uint64_t offset, const void* bytes, std::size_t count);

    // Flushes and closes: only now is every byte known to have reached the system.
    void close();

private:
    [[noreturn]] void fail(int systemError) const;

    std::string m_path;
    base::FileHandle m_file;
    std::uint64_t m_offset = 0;
};

} // namespace zelnor::workbook
