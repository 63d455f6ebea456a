/*
 * Installs one handler for the stop signals, takes it away again, and blocks those signals on the
 * calling thread; the current action is queried before a change, so that ignored or foreign
 * settings are left alone.
 */
#include "base/stop_signals.h"

namespace zelnor::base {

void catchStopSignals(StopHandler handler) noexcept {
    for (const int signalNumber : kStopSignals) {
        struct sigaction action {};
        if (::sigaction(signalNumber, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        // Clears what the query filled in, so no old flags pass into the new action.
        action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void releaseStopSignals(StopHandler handler) noexcept {
    for (const int signalNumber : kStopSignals) {
        struct sigaction action {};
        if (::sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == handler) {
            action.sa_handler = SIG_DFL;
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
}

void blockStopSignalsInThisThread() noexcept {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signalNumber : kStopSignals)
        sigaddset(&stops, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

} // namespace zelnor::base
