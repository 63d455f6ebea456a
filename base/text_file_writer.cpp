#include "base/text_file_writer.h"

#include "base/file_name.h"
#include "base/run_error.h"

#include <cerrno>
#include <utility>

namespace zelnor::base {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

TextFileWriter::TextFileWriter(std::string path) : m_path(std::move(path)) {
    checkFileName(m_path, true);
    errno = 0;
    m_file.reset(std::fopen(m_path.c_str(), "wb"));
    if (!m_file)
        throw fileError(errno, true).locate(m_path);
    std::setvbuf(m_file.get(), nullptr, _IOFBF, kBufferSize);
}

TextFileWriter::~TextFileWriter() {
    abandon();
}

void TextFileWriter::throwWriteError(int systemError) {
    abandon();
    RunError error = fileError(systemError, true);
    if (error.errorNumber() == ErrorNumber::FileNotFound || error.errorNumber() == ErrorNumber::PathNotFound)
        error = RunError(ErrorNumber::DeviceIoError);
    throw error.locate(m_path);
}

void TextFileWriter::writeLine(std::string_view line) {
    if (!m_file)
        throw RunError(ErrorNumber::BadFileName).locate(m_path);
    errno = 0;
    if ((!line.empty() && std::fwrite(line.data(), 1, line.size(), m_file.get()) != line.size()) ||
        std::fwrite("\r\n", 1, 2, m_file.get()) != 2)
        throwWriteError(errno ? errno : EIO);
}

void TextFileWriter::close() {
    if (!m_file)
        return;
    errno = 0;
    const bool flushed = std::fflush(m_file.get()) == 0;
    const int flushError = errno;
    std::FILE* file = m_file.release();
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!flushed)
        throwWriteError(flushError ? flushError : EIO);
    if (!closed)
        throwWriteError(errno ? errno : EIO);
}

void TextFileWriter::abandon() noexcept {
    m_file.reset();
}

} // namespace zelnor::base
