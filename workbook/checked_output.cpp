#include "workbook/checked_output.h"

#include "base/run_error.h"

#include <cerrno>
#include <cstdio>

namespace zelnor::workbook {

namespace {

// The writers hand over sectors and zip records of a few hundred bytes each; a large buffer keeps
// that from becoming a system call apiece.
constexpr std::size_t kBufferSize = 256 * 1024;

} // namespace

CheckedOutput::CheckedOutput(const std::string& path, Creation creation) : m_path(path) {
    const char* mode = creation == Creation::CreateNew ? "wbx" : "wb";
    if (const int error = m_file.open(path.c_str(), mode); error != 0)
        fail(error);
    std::setvbuf(m_file.get(), nullptr, _IOFBF, kBufferSize);
}

void CheckedOutput::write(const void* bytes, std::size_t count) {
    errno = 0;
    if (count != 0 && std::fwrite(bytes, 1, count, m_file.get()) != count)
        fail(errno);
    m_offset += count;
}

void CheckedOutput::rewrite(std::uint64_t offset, const void* bytes, std::size_t count) {
    errno = 0;
    if (std::fseek(m_file.get(), static_cast<long>(offset), SEEK_SET) != 0)
        fail(errno);
    errno = 0;
    if (std::fwrite(bytes, 1, count, m_file.get()) != count)
        fail(errno);
    errno = 0;
    if (std::fseek(m_file.get(), 0, SEEK_END) != 0)
        fail(errno);
}

void CheckedOutput::close() {
    if (const int error = m_file.close(); error != 0)
        fail(error);
}

void CheckedOutput::fail(int systemError) const {
    throw base::saveError(systemError != 0 ? systemError : EIO).locate(m_path);
}

} // namespace zelnor::workbook
