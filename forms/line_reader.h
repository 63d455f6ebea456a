#pragma once

#include "base/file_system.h"
#include "forms/form_file.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::forms {

// Reads a form file one line at a time, as bytes. A line ends at CR LF or at a lone LF (files whose
// line ends were converted by version control), neither of which belongs to the line; a last line
// without an ending is still a line. Reading on after the last line is error 62. Memory stays bounded
// by the longest line, whatever the size of the file, and a line may be at most kLineLimit bytes
// long (its ending not counted): a longer one is error 7 naming the file and the line, so that a
// file without line ends cannot take all the memory there is. A CR is part of its line unless an
// LF follows it, the last line's included.
inline constexpr std::size_t kLineLimit = 256u * 1024 * 1024;

// Memory that one reader after another reads its file into (LineReader::readInto), so that a thread
// reading many files allocates only for a file that needs more room than those before it.
class ReadBuffer {
public:
    char* data() noexcept { return m_bytes.get(); }
    std::size_t capacity() const noexcept { return m_capacity; }
    // Room for at least `size` bytes, the first `kept` bytes held now kept; std::bad_alloc, with the
    // buffer as it was, when there is no memory for it.
    void reserve(std::size_t size, std::size_t kept);
    // Gives the memory back when there is more of it than `size` bytes, so that one large file does
    // not keep it for every file after.
    void releaseAbove(std::size_t size) noexcept;

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
};

class LineReader {
public:
    // Opens `path` for reading, whatever its length; error 52 for a bad name, 53 when it does not
    // exist, 70 without permission, 75 for a folder and for a FIFO, device or socket (naming its
    // kind; a pipe that a program writes, such as the standard input, is read). Every error names
    // the file.
    // `followLastLink` false refuses a name that is a symbolic link (an error naming the file).
    // `lineLimit` stands in for kLineLimit in tests.
    explicit LineReader(std::string path, bool followLastLink = true, std::size_t lineLimit = kLineLimit);
    // Serves the lines of `contents`, a file already read (or transcoded), named `path` in errors.
    LineReader(std::string path, std::string contents);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line; the view stays valid until the next call. Error 62 past the last line, 57 on a
    // read failure, 7 for a line longer than the limit, each naming the file and line.
    std::string_view readLine();

    // The bytes at hand from the start of the next line on, up to the end of what is buffered: a
    // scan that splits many lines at once takes those that end in an LF among them
    // (takeLineEndingAt), and reads the rest with readLine. Valid until the next readLine call.
    std::string_view bytesAtHand() const noexcept { return {m_data + m_begin, m_end - m_begin}; }
    // The next line, which ends at the LF `lineFeed` bytes into bytesAtHand() (the first LF there),
    // served exactly as readLine would serve it: its CR LF or LF left out, the line number counted,
    // error 7 for a line longer than the limit.
    std::string_view takeLineEndingAt(std::size_t lineFeed) {
        assert(lineFeed < m_end - m_begin && m_data[m_begin + lineFeed] == '\n');
        ++m_lineNumber;
        std::string_view line(m_data + m_begin, lineFeed);
        m_begin += lineFeed + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > m_lineLimit)
            throwLineTooLong();
        return line;
    }

    // Whether every line has been read.
    bool atEnd();

    // Before the first line is read: the file's first bytes as far as they are buffered (at least
    // the first 64 KiB, or the whole file), for a look at a byte order mark.
    std::string_view firstBytes();

    // Before the first line is read: reads the whole file into memory at once when it is a regular
    // file of at most `limit` bytes, and closes it; the lines then come from memory, exactly as
    // they would have come from the file. False when the file is larger, or not a regular file, or
    // a read fails: the reader is then spent, and the file must be opened anew.
    bool loadWhole(std::size_t limit);
    // The bytes held in memory: those loadWhole read, or the contents the reader was given (0 for a
    // file read as it goes).
    std::size_t loadedSize() const noexcept { return m_loaded ? m_end : m_contents.size(); }
    // For a reader loadWhole filled: back to before the first line.
    void restart() noexcept;

    // For a reader loadWhole filled, or one given its contents, before its first line is read: its
    // lines are served as UTF-8 decoded from `encoding`, a page that keeps ASCII as it is and whose
    // lines end in the bytes' own line ends (Decoder::keepsAscii, no wide encoding). The lines of
    // its bytes up to `decodedUpTo` (just past a line end, or their end) are `decoded`, or the bytes
    // themselves when it is null (all ASCII); the rest are decoded only once a line of them is
    // asked for, as Decoder::toUtf8 decodes them. As toUtf8 decodes a line at a time, the lines are
    // those of the whole file decoded at once.
    void serveDecoded(std::size_t decodedUpTo, std::optional<std::string> decoded, std::string encoding);

    // Before the first line is read, for a regular file of at most `limit` bytes: its bytes are read
    // into `buffer` (which must outlive the reader) as the lines need them, in steps, and kept from
    // the file's start, so that the lines read are all still in memory and no bytes past the last
    // line asked for are read much beyond one step. The lines are those the file gives read any
    // other way. False, with nothing read, for a larger file or one that is not a regular file: the
    // reader is then spent. A file that grows past `limit` while it is read is error 7 naming it.
    bool readInto(ReadBuffer& buffer, std::size_t limit);
    // For a reader readInto filled: a reader of its own serving again, from the first, the lines
    // read so far and then its end, named as this one.
    std::unique_ptr<LineReader> copyOfLinesRead() const;
    // A regular file's size when it was opened (what loadWhole will hold, unless it has grown
    // since); 0 for a pipe.
    std::uint64_t openedSize() const noexcept { return m_info.regular ? m_info.size : 0; }

    // The number of the line read last, counted from 1; 0 before the first.
    std::int64_t lineNumber() const noexcept { return m_lineNumber; }
    const std::string& path() const noexcept { return m_path; }
    // The file that was opened.
    const base::FileIdentity& identity() const noexcept { return m_info.identity; }

    void close() noexcept;

private:
    bool fillBuffer();
    // fillBuffer for a reader serveDecoded set up: the bytes not yet decoded, decoded after the
    // lines already served.
    bool decodeRest();
    // fillBuffer for a reader readInto filled: the next step appended to the bytes kept.
    bool appendToKept();
    std::string_view readKeptLine();
    // One read of up to `wanted` bytes into `into`, EINTR retried; the bytes read, error 57 on failure.
    std::size_t readSome(char* into, std::size_t wanted);
    // `line` as it is served, or error 7 when it is longer than the limit.
    std::string_view withinLimit(std::string_view line) const;
    [[noreturn]] void throwLineTooLong() const;

    std::string m_path;
    base::UniqueFd m_file;
    FormFileInfo m_info;
    // Bytes of a regular file read so far.
    std::uint64_t m_read = 0;
    std::size_t m_capacity = 0;
    std::unique_ptr<char[]> m_buffer;
    // With readInto: the buffer that keeps every byte read, and the most it may hold.
    ReadBuffer* m_kept = nullptr;
    std::size_t m_keptLimit = 0;
    std::string m_contents;
    // With serveDecoded: the lines decoded so far (unless they are the bytes themselves), and the
    // bytes not yet decoded, in the page they are in.
    std::string m_decoded;
    std::string_view m_undecoded;
    std::optional<std::string> m_undecodedEncoding;
    const char* m_data = nullptr;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
    bool m_loaded = false;
    std::string m_line;
    std::int64_t m_lineNumber = 0;
    std::size_t m_lineLimit = kLineLimit;
};

} // namespace zelnor::forms
