#pragma once
// Run feedback for the command line, on stderr. The busy pointer and the repaint have no meaning
// there. A status text is cut as base::shownStatus says; a message is shown as base::visibleText
// shows it, so that neither writes a line or a terminal command of a file name's own.
//
// Everything goes through one buffer that is written out a few times a second by a thread of its
// own, at once at every message, and at the end: a form of 30,000 controls gives 60,000 status
// texts, and a write call for each cost a third of the run with stderr in a file.
#include "base/run_feedback.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zelnor::cli {

// How status texts are shown; messages and warnings are always shown, each on a line of its own.
enum class StatusDisplay {
    Lines,        // every status text on a line of its own
    ProgressLine, // progress statuses rewrite one line of the terminal, the others stand on their own
    None,         // no status texts (--quiet)
};

class StderrFeedback : public base::RunFeedback {
public:
    // Status texts as lines, or as a progress line when stderr is a terminal; none when `quiet`.
    explicit StderrFeedback(bool quiet);
    // Writes to `descriptor` in the given way; `columns` fixes the progress line's width (0: the
    // terminal's width at each drawing).
    StderrFeedback(int descriptor, StatusDisplay display, std::size_t columns = 0);
    // Writes out what is left; a progress line still shown stays.
    ~StderrFeedback() override;
    StderrFeedback(const StderrFeedback&) = delete;
    StderrFeedback& operator=(const StderrFeedback&) = delete;

    void setStatus(std::string_view text) override;
    // Error 7 once, when the thread that writes the texts ran out of memory since the last call.
    void setProgressStatus(std::string_view text, const base::RunProgress& progress) override;
    void setBusy(bool) override {}
    void repaint() override {}
    void showMessage(std::string_view text) override;
    // A warning is shown as a message is, with --quiet too.
    void showWarning(std::string_view text) override { showMessage(text); }
    bool showsProgress() const override { return m_display == StatusDisplay::ProgressLine; }

private:
    using Clock = std::chrono::steady_clock;

    void appendLine(std::string_view text);
    // Writes out the buffered lines and, on a terminal, the latest progress line; the caller holds
    // m_writing, not m_state.
    void writeOut();
    std::string takePending();
    std::size_t columns() const;
    void flushRegularly();

    const int m_descriptor;
    const StatusDisplay m_display;
    const std::size_t m_columns;

    // Taken first by whoever writes, so that what is written keeps its order.
    std::mutex m_writing;
    // Guards everything below it.
    std::mutex m_state;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // A write to stderr failed: nothing more is tried, and the run goes on.
    bool m_failed = false;
    // The thread could not allocate what it writes, and has ended; the run is told at its next
    // progress (error 7), and the texts are written as they come from then on.
    bool m_flusherOutOfMemory = false;
    bool m_flusherEnded = false;
    std::string m_lines;
    // The latest progress, its subject kept here, and whether the terminal shows it already.
    base::RunProgress m_progress;
    std::string m_progressSubject;
    bool m_progressActive = false;
    bool m_progressPending = false;
    bool m_progressShown = false;
    // When output was last written; long ago at first, so that the first progress is drawn at once.
    Clock::time_point m_lastWrite{};
    std::thread m_flusher;
};

} // namespace zelnor::cli
