#include "app/signal_stop.h"

#include "app/frm_zelnor.h"
#include "base/stop_signals.h"
#include "base/temporary_file.h"
#include "base/text_file_writer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zelnor::app {

namespace {

// The handler's way to the window's thread: a handler may only make system calls such as write.
int g_writeEnd = -1;

extern "C" void stopOnSignal(int signalNumber) {
    const int savedError = errno;
    // A listing being written keeps the records written so far, and none of the one it replaces.
    base::cutRewrittenOutputsNow();
    base::removeTemporaryFilesNow();
    const auto number = static_cast<unsigned char>(signalNumber);
    // A byte already waiting in a full pipe brings the window round just as well.
    (void)!::write(g_writeEnd, &number, 1);
    errno = savedError;
}

} // namespace

SignalStop::SignalStop(const frmZelnor& window) : m_window(window) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without a pipe the signals keep their default action
    m_readEnd = ends[0];
    g_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalStop::readSignal);
    base::catchStopSignals(stopOnSignal);
}

SignalStop::~SignalStop() {
    if (m_readEnd < 0)
        return;
    base::releaseStopSignals(stopOnSignal);
    ::close(g_writeEnd);
    g_writeEnd = -1;
    ::close(m_readEnd);
}

void SignalStop::readSignal() {
    unsigned char number = 0;
    if (::read(m_readEnd, &number, 1) != 1)
        return;
    const int status = 128 + number;
    // The handler may have run while the run's thread was making its private folder, before the
    // folder could be found, or while a writer had a file of its own in it: by now neither holds.
    base::removeTemporaryFilesBeforeExit();
    if (m_window.isRunning())
        ::_exit(status);
    QCoreApplication::exit(status);
}

} // namespace zelnor::app
