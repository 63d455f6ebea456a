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
    if (const int error = m_file.open(m_path.c_str(), "wb"); error != 0)
        throw fileError(error, true).locate(m_path);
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
    if (const int error = m_file.close(); error != 0)
        throwWriteError(error);
}

void TextFileWriter::abandon() noexcept {
    m_file.abandon();
}

} // namespace zelnor::base
