#include "base/line_reader.h"

#include "base/file_name.h"
#include "base/run_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace zelnor::base {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

LineReader::LineReader(std::string path) : m_path(std::move(path)) {
    checkFileName(m_path);
    UniqueFd file = openFormFile(m_path, m_identity);
    std::FILE* stream = ::fdopen(file.get(), "rb");
    if (!stream)
        throw fileError(errno, false).locate(m_path);
    file.release();
    m_file = FileHandle(stream);
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_data = m_buffer.get();
}

LineReader::LineReader(std::string path, std::string contents)
    : m_path(std::move(path)), m_contents(std::move(contents)), m_data(m_contents.data()),
      m_end(m_contents.size()), m_eof(true) {}

LineReader::~LineReader() = default;

void LineReader::close() noexcept {
    m_file.abandon();
}

bool LineReader::fillBuffer() {
    if (m_eof || !m_file)
        return false;
    const std::size_t count = std::fread(m_buffer.get(), 1, kBufferSize, m_file.get());
    if (count < kBufferSize) {
        if (std::ferror(m_file.get()))
            throw RunError(ErrorNumber::DeviceIoError).locate(m_path, m_lineNumber + 1);
        m_eof = true;
    }
    m_begin = 0;
    m_end = count;
    return count > 0;
}

bool LineReader::atEnd() {
    return m_begin == m_end && !fillBuffer();
}

std::string_view LineReader::firstBytes() {
    atEnd();
    return std::string_view(m_data + m_begin, m_end - m_begin);
}

std::string_view LineReader::readLine() {
    if (atEnd())
        throw RunError(ErrorNumber::InputPastEndOfFile).locate(m_path, m_lineNumber + 1);
    ++m_lineNumber;
    m_line.clear();
    for (;;) {
        const char* start = m_data + m_begin;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', m_end - m_begin));
        if (newline) {
            const auto length = static_cast<std::size_t>(newline - start);
            m_begin += length + 1;
            std::string_view line;
            if (m_line.empty()) {
                line = std::string_view(start, length);
            } else {
                m_line.append(start, length);
                line = m_line;
            }
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line;
        }
        m_line.append(start, m_end - m_begin);
        m_begin = m_end;
        if (!fillBuffer()) {
            // A last line without an ending; a lone CR at its end stays in it, as every lone CR does.
            return m_line;
        }
    }
}

} // namespace zelnor::base
