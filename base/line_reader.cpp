/*
 * Hands out the lines of a file, or of a text already in memory, without their endings. The unread
 * bytes are the window from m_begin to m_end in m_data: fillBuffer refills it from the stream,
 * whereas loadWhole and the in-memory constructor make it span everything and set m_eof. A line
 * comes back as a view into that window, or into m_line when it crossed a refill, so use or copy
 * it before the next read.
 */
#include "base/line_reader.h"

#include "base/file_name.h"
#include "base/run_error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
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
    // The stream owns the descriptor now; keeping it here as well would close it twice.
    file.release();
    m_file = FileHandle(stream);
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_data = m_buffer.get();
}

// The window points into the member, because the parameter has been moved from by then; this
// relies on m_contents being declared before m_data and m_end.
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
    // A short read means the end or an error. A file of exactly 65536 bytes fills the buffer, so
    // its end shows only at the next read, which returns 0 bytes.
    if (count < kBufferSize) {
        if (std::ferror(m_file.get()))
            throw RunError(ErrorNumber::DeviceIoError).locate(m_path, m_lineNumber + 1);
        m_eof = true;
    }
    m_begin = 0;
    m_end = count;
    return count > 0;
}

bool LineReader::loadWhole(std::size_t limit) {
    struct stat info {};
    if (!m_file || m_lineNumber != 0 || m_end != 0 || ::fstat(::fileno(m_file.get()), &info) != 0 ||
        !S_ISREG(info.st_mode) || info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) {
        m_file.abandon();
        return false;
    }
    // One byte more than the size, so that a file grown since is seen (and refused) at once.
    const std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t count = 0;
    while (count < capacity) {
        const std::size_t read = std::fread(bytes.get() + count, 1, capacity - count, m_file.get());
        count += read;
        if (read == 0)
            break;
    }
    // For a 10-byte file capacity is 11: a count of 10 passes, 11 means the file has grown.
    const bool whole = count < capacity && !std::ferror(m_file.get());
    m_file.abandon();
    if (!whole)
        return false;
    m_buffer = std::move(bytes);
    m_data = m_buffer.get();
    m_begin = 0;
    m_end = count;
    m_eof = true;
    m_loaded = true;
    return true;
}

// Right only while the window still holds the whole text, after loadWhole succeeded or with the
// in-memory constructor; a refilled buffer has lost the earlier lines.
void LineReader::restart() noexcept {
    m_begin = 0;
    m_line.clear();
    m_lineNumber = 0;
}

bool LineReader::atEnd() {
    return m_begin == m_end && !fillBuffer();
}

std::string_view LineReader::firstBytes() {
    // Called to fill an empty window; no byte is consumed.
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
            // Dropped only after the pieces are joined, so a CR LF split between two buffers is
            // still recognized.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line;
        }
        if (m_line.empty() && (m_eof || !m_file)) {
            // The last line, without an ending, lies whole in the bytes at hand: no copy of it is
            // made, however long it is.
            const std::string_view line(start, m_end - m_begin);
            m_begin = m_end;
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
