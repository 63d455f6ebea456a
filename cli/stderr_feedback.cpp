#include "cli/stderr_feedback.h"

#include "base/file_system.h"
#include "base/run_error.h"
#include "cli/progress_line.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zelnor::cli {

namespace {

// Often enough for a person to follow, and for a log read while the run goes on.
constexpr auto kInterval = std::chrono::milliseconds(100);
// Lines held at most before they are written out without waiting.
constexpr std::size_t kBufferLimit = 64 * 1024;
constexpr std::string_view kEraseLine = "\r\x1b[K";
constexpr std::string_view kEraseRest = "\x1b[K";

StatusDisplay displayFor(bool quiet) {
    if (quiet)
        return StatusDisplay::None;
    // A terminal that declares itself dumb cannot erase a line.
    const char* terminal = std::getenv("TERM");
    const bool dumb = terminal != nullptr && std::strcmp(terminal, "dumb") == 0;
    return isatty(STDERR_FILENO) == 1 && !dumb ? StatusDisplay::ProgressLine : StatusDisplay::Lines;
}

// Writes all of `bytes`, waiting while a descriptor made non-blocking is full; false when it
// refuses them.
bool writeWaitingWhenFull(int descriptor, std::string_view bytes) {
    for (;;) {
        std::size_t written = 0;
        const int error = base::writeAll(descriptor, bytes, written);
        bytes.remove_prefix(written);
        if (error == 0)
            return true;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return false;
        // A descriptor that another program made non-blocking: wait until it takes more.
        pollfd ready{descriptor, POLLOUT, 0};
        if (::poll(&ready, 1, 1000) < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

StderrFeedback::StderrFeedback(bool quiet) : StderrFeedback(STDERR_FILENO, displayFor(quiet)) {}

StderrFeedback::StderrFeedback(int descriptor, StatusDisplay display, std::size_t columns)
    : m_descriptor(descriptor), m_display(display), m_columns(columns) {
    // Messages are written at once; only status texts wait for the thread.
    if (m_display == StatusDisplay::None)
        return;
    // Signals go to the thread that runs the listing, never to this one: a signal that stops the
    // run must find it standing still, not working on beside the handler. The thread takes the mask
    // of the thread that starts it.
    sigset_t every;
    sigset_t previous;
    sigfillset(&every);
    pthread_sigmask(SIG_SETMASK, &every, &previous);
    try {
        m_flusher = std::thread([this] { flushRegularly(); });
    } catch (const std::system_error&) {
        // Without the thread every text is written at once, as it comes.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

StderrFeedback::~StderrFeedback() {
    if (m_flusher.joinable()) {
        {
            std::lock_guard lock(m_state);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_flusher.join();
    }
    writeOut();
    std::lock_guard lock(m_state);
    // The shell's prompt starts on a line of its own.
    if (m_progressShown && !m_failed)
        writeWaitingWhenFull(m_descriptor, "\n");
}

void StderrFeedback::setStatus(std::string_view text) {
    if (m_display == StatusDisplay::None)
        return;
    if (m_display == StatusDisplay::ProgressLine) {
        // A status that tells no progress ends the progress line: it is not drawn again.
        std::lock_guard lock(m_state);
        m_progressActive = false;
    }
    appendLine(base::shownStatus(text));
}

void StderrFeedback::setProgressStatus(std::string_view text, const base::RunProgress& progress) {
    {
        std::lock_guard lock(m_state);
        // Told here, inside the run's loop over its files, where an error ends the run as any other
        // lack of memory does; the run's own texts afterwards are written at once.
        if (std::exchange(m_flusherOutOfMemory, false))
            throw base::RunError(base::ErrorNumber::OutOfMemory);
    }
    if (m_display == StatusDisplay::Lines) {
        appendLine(base::shownStatus(text));
        return;
    }
    if (m_display != StatusDisplay::ProgressLine)
        return;
    bool due = false;
    {
        std::lock_guard lock(m_state);
        m_progressSubject.assign(progress.subject);
        m_progress = progress;
        m_progress.subject = m_progressSubject;
        m_progressActive = true;
        m_progressPending = true;
        // The first progress is drawn at once, later ones at most every interval.
        due = !m_flusher.joinable() || m_flusherEnded || Clock::now() - m_lastWrite >= kInterval;
    }
    if (due)
        writeOut();
}

void StderrFeedback::showMessage(std::string_view text) {
    appendLine(base::visibleText(text));
    writeOut();
}

void StderrFeedback::appendLine(std::string_view text) {
    // The run's empty status at its start is no line worth printing.
    if (text.empty())
        return;
    bool full = false;
    {
        std::lock_guard lock(m_state);
        if (m_failed)
            return;
        m_lines.append(text);
        m_lines.push_back('\n');
        full = m_lines.size() >= kBufferLimit || !m_flusher.joinable() || m_flusherEnded;
    }
    if (full)
        writeOut();
}

void StderrFeedback::writeOut() {
    std::lock_guard writing(m_writing);
    const std::string bytes = takePending();
    if (bytes.empty() || writeWaitingWhenFull(m_descriptor, bytes))
        return;
    std::lock_guard lock(m_state);
    m_failed = true;
    m_lines.clear();
}

std::string StderrFeedback::takePending() {
    std::lock_guard lock(m_state);
    std::string bytes;
    if (m_failed)
        return bytes;
    if (!m_lines.empty()) {
        if (m_progressShown) {
            bytes.append(kEraseLine);
            m_progressShown = false;
        }
        bytes.append(m_lines);
        m_lines.clear();
    }
    // A message erased the progress line, or the progress moved on: draw it again.
    if (m_progressActive && (m_progressPending || !m_progressShown)) {
        const std::size_t width = columns();
        bytes.push_back('\r');
        // The last column is left free: a terminal moves on to the next line after writing it.
        bytes.append(progressLine(m_progress, width > 1 ? width - 1 : 0));
        bytes.append(kEraseRest);
        m_progressShown = true;
        m_progressPending = false;
    }
    m_lastWrite = Clock::now();
    return bytes;
}

std::size_t StderrFeedback::columns() const {
    if (m_columns > 0)
        return m_columns;
    winsize size{};
    if (::ioctl(m_descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0)
            return static_cast<std::size_t>(value);
    }
    return 80;
}

void StderrFeedback::flushRegularly() {
    std::unique_lock lock(m_state);
    while (!m_stopping) {
        m_wake.wait_for(lock, kInterval);
        const bool pending = !m_lines.empty() || (m_progressActive && m_progressPending);
        if (m_stopping || !pending)
            continue;
        lock.unlock();
        try {
            writeOut();
        } catch (const std::bad_alloc&) {
            // The pending texts stay where they were, for whoever writes next.
            lock.lock();
            m_flusherOutOfMemory = true;
            m_flusherEnded = true;
            return;
        }
        lock.lock();
    }
}

} // namespace zelnor::cli
