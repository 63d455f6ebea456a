#pragma once

#include "base/file_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zelnor::base {

// A text file written one line (one record) at a time, each line followed by CR LF.
//
// Opening creates a missing file but leaves an existing one as it is until empty() is called, so a
// run can first make sure that its output is none of its inputs. A regular file is held under an
// exclusive advisory lock from the open to the close: a second writer of the same file is refused
// before it changes anything.
//
// The open never waits: a FIFO is taken only while something reads it (a pipe such as
// /dev/stdout is written as any file), and writes then wait for the reader as usual.
//
// Every failure is a run error naming the file: a failed open (52 bad name, 76 missing folder,
// 70 no permission or in use by another run, 75 a folder or a FIFO nothing reads), a failed write
// (61 disk full, 57 I/O error, 75 a pipe nothing reads any more) and a failed close. A run that
// loses the lock to another leaves the file alone, also one that its own open created. A failed write cuts
// the file back to the end of the last whole line (record), so a file left by a failure holds only
// whole records.
//
// An existing file is emptied by writing over its bytes from the start and cutting off what is
// left of them once the last record is written (and on every way out: a failure, abandon(), a stop
// signal through cutRewrittenOutputsNow()). Truncating it to nothing first costs the run the time
// to free its pages and to have new ones made, and on ext4 the close then waits until the whole
// file has been written out to the disk.
class TextFileWriter {
public:
    explicit TextFileWriter(std::string path);
    // For tests: `beforeLocking` runs between the open and the lock, where another run may come in.
    TextFileWriter(std::string path, const std::function<void()>& beforeLocking);
    // The process's standard output, written as a pipe is: neither locked nor emptied nor cut back,
    // with an identity no file has. Its path() is `name`, by which errors name it.
    static TextFileWriter standardOutput(std::string name);
    ~TextFileWriter();
    TextFileWriter(TextFileWriter&&) = delete;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // The file that the name led to when it was opened.
    const FileIdentity& identity() const noexcept { return m_identity; }

    // Empties the file: everything written after this call is its whole content (once closed).
    void empty();

    // Writes `line` and CR LF. A line holds no LF: the file's line ends are where its lines end.
    void writeLine(std::string_view line);
    // Writes lines that already end in CR LF, as many writeLine calls would.
    void writeLines(std::string_view lines);

    // From now on a record may hold line breaks inside double quotes (CSV): a line end within
    // quotes ends no record. Each writeLines call then takes whole records, which stay in one
    // buffer, and a failed write cuts the file back to the end of its last whole record.
    void recordsMayHoldQuotedLineBreaks() noexcept { m_quotedLineBreaks = true; }

    // Flushes and closes, reporting what the system reports; a second call does nothing.
    void close();

    // Writes what is buffered and closes, without reporting: for a run that already ends by another
    // error, whose records written so far stay.
    void abandon() noexcept;

    // Closes without writing anything still buffered, and removes the file when this writer created
    // it: for a run that ends before its output was emptied, leaving the folder as it found it.
    void discard() noexcept;

    const std::string& path() const noexcept { return m_path; }

private:
    struct StandardOutputTag {};
    // Cuts off the earlier bytes that follow what this run wrote; 0 or the system's error.
    int cutOffEarlierBytes() noexcept;
    void stopRewriting() noexcept;
    TextFileWriter(std::string name, StandardOutputTag);
    enum class Flush { WholePages, All };
    void flush(Flush flush);
    // Writes the buffer out, all of it or as far as a file's last whole page; 0, or the system's
    // error after the file was cut back to whole records.
    int writeBuffer(Flush flush) noexcept;
    void dropBufferAndClose() noexcept;
    [[noreturn]] void throwWriteError(int systemError);
    void cutBackToWholeRecords(std::size_t bufferedBytesWritten) noexcept;
    struct RecordEnds {
        std::size_t lastEnd; // after the last record end, npos when none ends there
        bool quotedAfter;    // whether the bytes end inside quotes
    };
    // Where records end in `bytes`, which begin the buffer.
    RecordEnds recordEndsIn(std::string_view bytes) const noexcept;

    std::string m_path;
    UniqueFd m_file;
    FileIdentity m_identity;
    bool m_regular = false;
    bool m_created = false;
    bool m_quotedLineBreaks = false;
    // Bytes the file holds before the buffer, which can begin inside a record, and the end of the
    // last whole record among them; whether the buffer begins inside quotes (CSV).
    std::uint64_t m_written = 0;
    std::uint64_t m_wholeWritten = 0;
    bool m_quotedAtBufferStart = false;
    // Set while the file holds earlier bytes past m_written: the place in the table that
    // cutRewrittenOutputsNow() reads, or -1 when the table was full.
    bool m_rewriting = false;
    int m_rewriteSlot = -1;
    std::string m_buffer;
};

// Cuts every file being written over back to the records written to it so far, for a stop signal's
// handler before the program ends at once (it only makes system calls). A writer whose file is
// being cut keeps it open until the program ends.
void cutRewrittenOutputsNow() noexcept;

} // namespace zelnor::base
