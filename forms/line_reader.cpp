#include "forms/line_reader.h"

#include "base/file_name.h"
#include "base/run_error.h"
#include "forms/decoder.h"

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
// What a reader that keeps its bytes asks for at a time. A form's description, all that a scan
// reads, is often the smaller part of its file: read in steps, most of the code after it is never
// copied out of the page cache.
constexpr std::size_t kKeptStep = 64 * 1024;
} // namespace

void ReadBuffer::reserve(std::size_t size, std::size_t kept) {
    if (size <= m_capacity)
        return;
    // Doubling keeps the copies of a file read in many steps to about its own size.
    const std::size_t capacity = std::max({size, 2 * m_capacity, kBufferSize});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (kept > 0)
        std::memcpy(bytes.get(), m_bytes.get(), kept);
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

void ReadBuffer::releaseAbove(std::size_t size) noexcept {
    if (m_capacity > size) {
        m_bytes.reset();
        m_capacity = 0;
    }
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
    // The buffer is allocated at the first read: a reader given one of its own never needs it.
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
    if (m_undecodedEncoding)
        return decodeRest();
    if (m_eof || !m_file)
        return false;
    if (m_kept)
        return appendToKept();
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
        m_data = m_buffer.get();
    }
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
    if (capacity > m_capacity || !m_buffer) {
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

bool LineReader::readInto(ReadBuffer& buffer, std::size_t limit) {
    if (!m_file || m_lineNumber != 0 || m_end != 0 || !m_info.regular || m_info.size > limit) {
        m_file.reset();
        return false;
    }
    m_kept = &buffer;
    m_keptLimit = limit;
    return true;
}

bool LineReader::appendToKept() {
    // As for any regular file, one byte more than is left, so that a short read shows the end.
    std::size_t wanted = kKeptStep;
    if (m_read <= m_info.size)
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, m_info.size - m_read + 1));
    if (m_end + wanted > m_keptLimit + 1) {
        // Only a file grown since it was opened gets here.
        if (m_end > m_keptLimit)
            throw RunError(ErrorNumber::OutOfMemory).locate(m_path, m_lineNumber + 1);
        wanted = m_keptLimit + 1 - m_end;
    }
    m_kept->reserve(m_end + wanted, m_end);
    m_data = m_kept->data();
    const std::size_t count = readSome(m_kept->data() + m_end, wanted);
    m_eof = count < wanted;
    m_read += count;
    m_end += count;
    return count > 0;
}

// The bytes read stay where they are, so a line that spans steps is served from them without a
// copy; only the bytes not yet searched are searched for its end.
std::string_view LineReader::readKeptLine() {
    std::size_t searchFrom = m_begin;
    for (;;) {
        const auto* newline =
            static_cast<const char*>(std::memchr(m_data + searchFrom, '\n', m_end - searchFrom));
        if (newline) {
            std::string_view line(m_data + m_begin, static_cast<std::size_t>(newline - (m_data + m_begin)));
            m_begin += line.size() + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return withinLimit(line);
        }
        searchFrom = m_end;
        // A CR that an LF may still follow is no part of the line.
        if (m_end - m_begin > m_lineLimit + 1)
            throwLineTooLong();
        if (!fillBuffer()) {
            // The last line, without an ending; a lone CR at its end stays in it.
            const std::string_view line(m_data + m_begin, m_end - m_begin);
            m_begin = m_end;
            return withinLimit(line);
        }
    }
}

std::unique_ptr<LineReader> LineReader::copyOfLinesRead() const {
    auto copy = std::make_unique<LineReader>(m_path, std::string(m_data, m_begin));
    copy->m_lineLimit = m_lineLimit;
    return copy;
}

void LineReader::serveDecoded(std::size_t decodedUpTo, std::optional<std::string> decoded,
                              std::string encoding) {
    decodedUpTo = std::min(decodedUpTo, m_end);
    m_undecoded = std::string_view(m_data + decodedUpTo, m_end - decodedUpTo);
    if (!m_undecoded.empty())
        m_undecodedEncoding = std::move(encoding);
    if (decoded) {
        m_decoded = std::move(*decoded);
        m_data = m_decoded.data();
        m_end = m_decoded.size();
    } else {
        m_end = decodedUpTo;
    }
    m_begin = 0;
}

bool LineReader::decodeRest() {
    std::string rest = decoderOfThisThread(*m_undecodedEncoding).toUtf8(m_undecoded);
    m_undecodedEncoding.reset();
    if (m_data != m_decoded.data())
        m_decoded.assign(m_data, m_end);
    m_decoded += rest;
    m_data = m_decoded.data();
    m_end = m_decoded.size();
    m_undecoded = {};
    // The bytes are all decoded now: no line is served from them any more.
    m_buffer.reset();
    m_contents = std::string();
    return m_end > m_begin;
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
    if (m_kept)
        return readKeptLine();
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
        if (m_line.empty() && (m_eof || !m_file) && !m_undecodedEncoding) {
            // The last line, without an ending, lies whole in the bytes at hand: no copy of it is
            // made, however long it is. A line that goes on into bytes not yet decoded is no last
            // line.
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
