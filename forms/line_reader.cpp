#include "forms/line_reader.h"

#include "base/file_name.h"
#include "base/run_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace zelnor::forms {

using base::ErrorNumber;
using base::RunError;

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

LineReader::LineReader(std::string path, bool followLastLink, std::size_t lineLimit)
    : m_path(std::move(path)), m_lineLimit(lineLimit) {
    base::checkFileNameCharacters(m_path);
    try {
        m_file = openFormFile(m_path, m_info, followLastLink);
    } catch (const RunError&) {
        // A folder is error 75 whatever kept it from being opened; the look is taken only when the
        // open failed, as an open file tells its kind itself.
        base::checkFileName(m_path);
        throw;
    }
    // A small file needs no more room than its size and the one byte that shows it ended.
    m_capacity =
        m_info.regular && m_info.size < kBufferSize ? static_cast<std::size_t>(m_info.size) + 1 : kBufferSize;
    m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
    m_data = m_buffer.get();
}

LineReader::LineReader(std::string path, std::string contents)
    : m_path(std::move(path)), m_contents(std::move(contents)), m_data(m_contents.data()),
      m_end(m_contents.size()), m_eof(true) {}

LineReader::~LineReader() = default;

void LineReader::close() noexcept {
    m_file.reset();
}

std::size_t LineReader::readSome(char* into, std::size_t wanted) {
    const ssize_t count = base::readSome(m_file.get(), into, wanted);
    if (count < 0)
        throw RunError(ErrorNumber::DeviceIoError).locate(m_path, m_lineNumber + 1);
    return static_cast<std::size_t>(count);
}

std::string_view LineReader::withinLimit(std::string_view line) const {
    if (line.size() > m_lineLimit)
        throwLineTooLong();
    return line;
}

void LineReader::throwLineTooLong() const {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    const std::string limit = m_lineLimit % kMegabyte == 0 ? std::to_string(m_lineLimit / kMegabyte) + " MB"
                                                           : std::to_string(m_lineLimit) + " bytes";
    throw RunError(ErrorNumber::OutOfMemory,
                   std::string(describe(ErrorNumber::OutOfMemory)) + ": the line is longer than " + limit)
        .locate(m_path, m_lineNumber);
}

bool LineReader::fillBuffer() {
    if (m_eof || !m_file)
        return false;
    std::size_t count = 0;
    if (m_info.regular) {
        // A regular file is asked for one byte more than is left of it, so that a read that returns
        // less than asked shows its end without a further read.
        std::size_t wanted = m_capacity;
        if (m_read <= m_info.size)
            wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, m_info.size - m_read + 1));
        count = readSome(m_buffer.get(), wanted);
        m_eof = count < wanted;
    } else {
        // A pipe fills the buffer before its lines are served, as far as the writer goes: the first
        // bytes are all there for a look at a byte order mark however the writer splits them.
        while (count < m_capacity) {
            const std::size_t read = readSome(m_buffer.get() + count, m_capacity - count);
            if (read == 0) {
                m_eof = true;
                break;
            }
            count += read;
        }
    }
    m_read += count;
    m_begin = 0;
    m_end = count;
    return count > 0;
}

bool LineReader::loadWhole(std::size_t limit) {
    if (!m_file || m_lineNumber != 0 || m_end != 0 || !m_info.regular || m_info.size > limit) {
        m_file.reset();
        return false;
    }
    // One byte more than the size, so that a file grown since is seen (and refused) at once.
    const std::size_t capacity = static_cast<std::size_t>(m_info.size) + 1;
    if (capacity > m_capacity) {
        m_buffer = std::make_unique_for_overwrite<char[]>(capacity);
        m_capacity = capacity;
    }
    std::size_t count = 0;
    bool whole = false;
    try {
        // A regular file gives what it has: less than asked is its end.
        for (;;) {
            const std::size_t wanted = capacity - count;
            const std::size_t read = readSome(m_buffer.get() + count, wanted);
            count += read;
            if (read < wanted || count == capacity)
                break;
        }
        whole = count < capacity;
    } catch (const RunError&) {
        // The reader is spent; the file is opened anew by whoever reads it next.
    }
    m_file.reset();
    if (!whole)
        return false;
    m_data = m_buffer.get();
    m_begin = 0;
    m_end = count;
    m_eof = true;
    m_loaded = true;
    return true;
}

void LineReader::restart() noexcept {
    m_begin = 0;
    m_line.clear();
    m_lineNumber = 0;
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
            return withinLimit(line);
        }
        if (m_line.empty() && (m_eof || !m_file)) {
            // The last line, without an ending, lies whole in the bytes at hand: no copy of it is
            // made, however long it is.
            const std::string_view line(start, m_end - m_begin);
            m_begin = m_end;
            return withinLimit(line);
        }
        m_line.append(start, m_end - m_begin);
        m_begin = m_end;
        // A CR that an LF may still follow is no part of the line.
        if (m_line.size() > m_lineLimit + 1)
            throwLineTooLong();
        if (!fillBuffer()) {
            // A last line without an ending; a lone CR at its end stays in it, as every lone CR does.
            return withinLimit(m_line);
        }
    }
}

} // namespace zelnor::forms
