#include "base/text_file_writer.h"

#include "base/file_name.h"
#include "base/run_error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace zelnor::base {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// The unit in which the page cache holds a file, and so the one it is best written in.
constexpr std::uint64_t kPageSize = 4096;
constexpr mode_t kNewFileMode = 0666;

// The files being written over, where a stop signal's handler finds them: lock-free atomics, since
// a handler may neither allocate nor take a lock. A writer fills a place it has reserved and marks
// it active, and marks it writing during each write. The handler cuts an active file back to the
// whole records written; a write in flight on another thread first ends (it would otherwise leave
// a torn record past the cut), and a file that was cut is written no more: the program is ending. A writer
// that gives its place up while the cut is made waits for it, so that the descriptor is still its file's.
enum RewriteState : int { kFree, kReserved, kActive, kWriting, kCutting, kCut };
struct RewriteSlot {
    std::atomic<int> state{kFree};
    std::atomic<int> fd{-1};
    std::atomic<pid_t> writer{0}; // the thread that writes, by its system id
    std::atomic<std::uint64_t> length{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);
// A run writes one output; a few are there for the tests and the window.
std::array<RewriteSlot, 16> g_rewrites;

void sleepBriefly() noexcept {
    const timespec pause{0, 100'000};
    ::nanosleep(&pause, nullptr);
}

int reserveRewriteSlot(int fd) noexcept {
    for (std::size_t index = 0; index < g_rewrites.size(); ++index) {
        RewriteSlot& slot = g_rewrites[index];
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kReserved)) {
            slot.fd.store(fd);
            slot.length.store(0);
            slot.state.store(kActive);
            return static_cast<int>(index);
        }
    }
    return -1; // more outputs at once than places: only a stop signal misses this one
}

// Before a write of the file in place `index`: false when the file was cut, and is written no more.
bool beginRewriteWrite(int index) noexcept {
    if (index < 0)
        return true;
    RewriteSlot& slot = g_rewrites[static_cast<std::size_t>(index)];
    slot.writer.store(::gettid());
    int expected = kActive;
    return slot.state.compare_exchange_strong(expected, kWriting);
}

void endRewriteWrite(int index, std::uint64_t wholeLength) noexcept {
    if (index < 0)
        return;
    RewriteSlot& slot = g_rewrites[static_cast<std::size_t>(index)];
    slot.length.store(wholeLength);
    int expected = kWriting;
    // A handler that waited too long for the write has cut the file meanwhile, and it stays cut.
    slot.state.compare_exchange_strong(expected, kActive);
}

void releaseRewriteSlot(int index) noexcept {
    if (index < 0)
        return;
    RewriteSlot& slot = g_rewrites[static_cast<std::size_t>(index)];
    int expected = kActive;
    if (!slot.state.compare_exchange_strong(expected, kFree)) {
        // A handler is cutting the file (on another thread, as the program is ending).
        while (slot.state.load() != kCut)
            sleepBriefly();
        slot.state.store(kFree);
    }
}

// Opening a FIFO for writing waits for a reader, for ever when none comes: the open does not
// wait, and a FIFO nothing reads is refused instead. A file under another program's lease (a file
// server's) refuses an open that does not wait; that one is opened waiting, as the system bounds
// the wait for the lease's holder to let go.
int openWithoutWaitingForAReader(const std::string& path, int flags, mode_t mode = 0) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
    if (fd >= 0 || errno != EWOULDBLOCK)
        return fd;
    return ::open(path.c_str(), flags, mode);
}

// Opens the output for writing without emptying it; `created` tells whether this open made it.
int openOutput(const std::string& path, bool& created) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC;
    for (;;) {
        const int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        const int existing = openWithoutWaitingForAReader(path, kFlags);
        if (existing >= 0 || errno != ENOENT) {
            created = false;
            return existing;
        }
        // A link whose target is missing: the target is made as an ordinary open would make it.
        // (Or the file went away between the two opens: try again.)
        const int throughLink = openWithoutWaitingForAReader(path, kFlags | O_CREAT, kNewFileMode);
        if (throughLink >= 0 || errno != ENOENT) {
            created = false;
            return throughLink;
        }
    }
}

} // namespace

TextFileWriter::TextFileWriter(std::string path) : TextFileWriter(std::move(path), std::function<void()>()) {}

TextFileWriter::TextFileWriter(std::string path, const std::function<void()>& beforeLocking)
    : m_path(std::move(path)) {
    checkFileName(m_path);
    m_file.reset(openOutput(m_path, m_created));
    if (!m_file) {
        const int error = errno;
        struct stat info {};
        if (error == ENXIO && ::stat(m_path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
            throw RunError(ErrorNumber::PathFileAccessError,
                           std::string(describe(ErrorNumber::PathFileAccessError)) +
                               ": the output is a FIFO that nothing reads")
                .locate(m_path);
        throw fileError(error, true).locate(m_path);
    }
    struct stat info {};
    const int flags = ::fcntl(m_file.get(), F_GETFL);
    // Writes wait for a slow reader as they always did.
    if (flags < 0 || ::fcntl(m_file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::fstat(m_file.get(), &info) != 0) {
        const int error = errno;
        dropBufferAndClose();
        throw fileError(error, true).locate(m_path);
    }
    m_identity = identityOf(info);
    m_regular = S_ISREG(info.st_mode);
    if (beforeLocking)
        beforeLocking();
    // Devices such as /dev/null are shared by every writer by nature: only files are locked.
    if (m_regular && ::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // Even a file this open created is no longer ours to remove: the run holding the lock
        // opened it meanwhile and writes into it.
        dropBufferAndClose();
        if (error == EWOULDBLOCK)
            throw RunError(ErrorNumber::PermissionDenied,
                           std::string(describe(ErrorNumber::PermissionDenied)) +
                               ": the output is in use by another run")
                .locate(m_path);
        // A file system without locks still takes the output unlocked.
        if (error != ENOLCK && error != EINVAL && error != EOPNOTSUPP)
            throw fileError(error, true).locate(m_path);
    }
    m_buffer.reserve(kBufferSize);
}

TextFileWriter TextFileWriter::standardOutput(std::string name) {
    return TextFileWriter(std::move(name), StandardOutputTag{});
}

TextFileWriter::TextFileWriter(std::string name, StandardOutputTag) : m_path(std::move(name)) {
    // A copy of the descriptor, so that closing the output checks what the system reports for it
    // and leaves descriptor 1 to the program.
    m_file.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!m_file)
        throw fileError(errno, true).locate(m_path);
    m_buffer.reserve(kBufferSize);
}

TextFileWriter::~TextFileWriter() {
    abandon();
}

void TextFileWriter::empty() {
    if (!m_file)
        throw RunError(ErrorNumber::BadFileName).locate(m_path);
    // A file this open created, and nothing written to yet, is empty already. Any other is written
    // over from its start, and what is left of its bytes cut off at the end.
    m_buffer.clear();
    if (m_regular && !(m_created && m_written == 0)) {
        struct stat info {};
        if (::fstat(m_file.get(), &info) != 0)
            throwWriteError(errno);
        // The next write goes to the start, over whatever the file holds.
        if (m_written > 0 && ::lseek(m_file.get(), 0, SEEK_SET) != 0)
            throwWriteError(errno);
        if (info.st_size > 0 && !m_rewriting) {
            m_rewriting = true;
            m_rewriteSlot = reserveRewriteSlot(m_file.get());
        }
    }
    m_written = 0;
    m_wholeWritten = 0;
    m_quotedAtBufferStart = false;
}

void TextFileWriter::throwWriteError(int systemError) {
    dropBufferAndClose();
    // The reader of a pipe went away (`-o /dev/stdout | head`): the records it missed are lost to
    // it, so the run must not end as if the listing had been delivered.
    if (systemError == EPIPE)
        throw RunError(ErrorNumber::PathFileAccessError,
                       std::string(describe(ErrorNumber::PathFileAccessError)) +
                           ": the output is a pipe that nothing reads any more")
            .locate(m_path);
    RunError error = fileError(systemError, true);
    if (error.errorNumber() == ErrorNumber::FileNotFound || error.errorNumber() == ErrorNumber::PathNotFound)
        error = RunError(ErrorNumber::DeviceIoError);
    throw error.locate(m_path);
}

void TextFileWriter::writeLine(std::string_view line) {
    if (!m_file)
        throw RunError(ErrorNumber::BadFileName).locate(m_path);
    if (m_buffer.size() + line.size() + 2 > kBufferSize && !m_buffer.empty())
        flush(Flush::WholePages);
    m_buffer.append(line);
    m_buffer.append("\r\n");
}

void TextFileWriter::writeLines(std::string_view lines) {
    if (!m_file)
        throw RunError(ErrorNumber::BadFileName).locate(m_path);
    if (m_quotedLineBreaks) {
        // A line end may lie inside a record: the records go into the buffer whole.
        if (m_buffer.size() + lines.size() > kBufferSize && !m_buffer.empty())
            flush(Flush::WholePages);
        m_buffer.append(lines);
        return;
    }
    // The buffer is written out at a line end, as writeLine writes it: a block that does not fit is
    // split at its last line end that does.
    while (m_buffer.size() + lines.size() > kBufferSize && !lines.empty()) {
        const std::size_t room = kBufferSize - std::min(kBufferSize, m_buffer.size());
        const std::size_t lineEnd = room == 0 ? std::string_view::npos : lines.rfind('\n', room - 1);
        if (lineEnd == std::string_view::npos) {
            if (m_buffer.empty()) {
                // A line longer than the buffer goes in alone, as writeLine takes it.
                const std::size_t end = std::min(lines.find('\n'), lines.size() - 1);
                m_buffer.append(lines.substr(0, end + 1));
                lines.remove_prefix(end + 1);
            } else {
                flush(Flush::WholePages);
            }
            continue;
        }
        m_buffer.append(lines.substr(0, lineEnd + 1));
        lines.remove_prefix(lineEnd + 1);
        flush(Flush::WholePages);
    }
    m_buffer.append(lines);
}

int TextFileWriter::writeBuffer(Flush flush) noexcept {
    // A write that ends inside a page of a file that holds earlier bytes there, no longer cached,
    // has the system read that page from the disk first: a run writing over a listing after the
    // cache was dropped spent 144 ms so instead of 31 ms. So a file is written in whole pages, the
    // rest kept for the next write, until the last one.
    std::size_t length = m_buffer.size();
    if (flush == Flush::WholePages && m_regular) {
        const std::size_t pageEnd = (m_written + length) / kPageSize * kPageSize;
        if (pageEnd > m_written)
            length = static_cast<std::size_t>(pageEnd - m_written);
    }
    const std::string_view bytes(m_buffer.data(), length);
    std::size_t done = 0;
    // A file cut for a stop signal is written no more: the program is ending.
    if (!beginRewriteWrite(m_rewriteSlot))
        return ECANCELED;
    if (const int error = writeAll(m_file.get(), bytes, done); error != 0) {
        cutBackToWholeRecords(done);
        endRewriteWrite(m_rewriteSlot, m_wholeWritten);
        return error;
    }
    const RecordEnds ends = recordEndsIn(bytes);
    if (ends.lastEnd != std::string_view::npos)
        m_wholeWritten = m_written + ends.lastEnd;
    m_quotedAtBufferStart = ends.quotedAfter;
    m_written += done;
    m_buffer.erase(0, length);
    endRewriteWrite(m_rewriteSlot, m_wholeWritten);
    return 0;
}

int TextFileWriter::cutOffEarlierBytes() noexcept {
    if (!m_rewriting || ::ftruncate(m_file.get(), static_cast<off_t>(m_written)) == 0)
        return 0;
    return errno;
}

void TextFileWriter::stopRewriting() noexcept {
    releaseRewriteSlot(m_rewriteSlot);
    m_rewriteSlot = -1;
    m_rewriting = false;
}

void TextFileWriter::flush(Flush flush) {
    if (const int error = writeBuffer(flush); error != 0)
        throwWriteError(error);
}

void TextFileWriter::cutBackToWholeRecords(std::size_t bufferedBytesWritten) noexcept {
    if (!m_regular)
        return;
    const std::size_t lastEnd =
        recordEndsIn(std::string_view(m_buffer).substr(0, bufferedBytesWritten)).lastEnd;
    const std::uint64_t whole = lastEnd == std::string_view::npos ? m_wholeWritten : m_written + lastEnd;
    // A file written over holds its earlier bytes after the new ones: they go too.
    if (whole == m_written + bufferedBytesWritten && !m_rewriting)
        return;
    // Failing too leaves nothing better to do: the write's own error is the one reported.
    (void)::ftruncate(m_file.get(), static_cast<off_t>(whole));
    m_wholeWritten = whole;
}

TextFileWriter::RecordEnds TextFileWriter::recordEndsIn(std::string_view bytes) const noexcept {
    if (!m_quotedLineBreaks) {
        // No line holds an LF of its own.
        const std::size_t lastEnd = bytes.rfind('\n');
        return {lastEnd == std::string_view::npos ? lastEnd : lastEnd + 1, false};
    }
    // A line end counts only outside quotes (a doubled quote inside a field turns the count twice
    // and leaves it as it was). Quotes are few, so the stretches between them are searched whole.
    RecordEnds ends{std::string_view::npos, m_quotedAtBufferStart};
    std::size_t from = 0;
    for (;;) {
        const std::size_t quote = std::min(bytes.find('"', from), bytes.size());
        if (!ends.quotedAfter) {
            const std::size_t lineEnd = bytes.substr(from, quote - from).rfind('\n');
            if (lineEnd != std::string_view::npos)
                ends.lastEnd = from + lineEnd + 1;
        }
        if (quote == bytes.size())
            return ends;
        ends.quotedAfter = !ends.quotedAfter;
        from = quote + 1;
    }
}

void TextFileWriter::close() {
    if (!m_file)
        return;
    flush(Flush::All);
    if (const int error = cutOffEarlierBytes(); error != 0)
        throwWriteError(error);
    stopRewriting();
    if (::close(m_file.release()) != 0)
        throwWriteError(errno);
}

void TextFileWriter::abandon() noexcept {
    // The lines written so far stay, as a run that ends by an error keeps its records; a failure
    // here cannot be told on top of the error that ends the run.
    if (m_file && writeBuffer(Flush::All) == 0)
        (void)cutOffEarlierBytes();
    dropBufferAndClose();
}

void TextFileWriter::dropBufferAndClose() noexcept {
    m_buffer.clear();
    stopRewriting();
    m_file.reset();
}

void TextFileWriter::discard() noexcept {
    if (m_file && m_created) {
        // Only the file this writer made goes, not one that took its name meanwhile.
        if (const auto now = identityOf(m_path); now && *now == m_identity)
            ::unlink(m_path.c_str());
    }
    dropBufferAndClose();
}

void cutRewrittenOutputsNow() noexcept {
    const pid_t self = ::gettid();
    // A write in flight on another thread is waited for, a few seconds at most (a file server that
    // does not answer). On the writer's own thread none is: a write marked so has not begun or has
    // ended, and the length is that of the records written before it.
    constexpr int kWaits = 30'000;
    for (auto& slot : g_rewrites) {
        int waits = 0;
        int seen = kActive;
        while (!slot.state.compare_exchange_strong(seen, kCutting)) {
            if (seen != kWriting)
                break; // free, being filled, or cut already
            if (slot.writer.load() == self || ++waits > kWaits) {
                if (slot.state.compare_exchange_strong(seen, kCutting))
                    break;
            } else {
                sleepBriefly();
            }
            seen = kActive;
        }
        if (seen != kActive && seen != kWriting)
            continue;
        (void)::ftruncate(slot.fd.load(), static_cast<off_t>(slot.length.load()));
        slot.state.store(kCut);
    }
}

} // namespace zelnor::base
