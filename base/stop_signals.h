#pragma once

#include <csignal>

namespace zelnor::base {

// The signals that stop a run from outside: an interrupt, a termination request, a hang-up.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

using StopHandler = void (*)(int);

// Has `handler` catch each stop signal, but for one that was ignored when the program started
// (nohup, a background job): that one stays ignored, as the user asked.
void catchStopSignals(StopHandler handler) noexcept;

// Gives each stop signal that `handler` catches its default action back.
void releaseStopSignals(StopHandler handler) noexcept;

// Leaves the stop signals to the process's other threads, and to those this thread starts later.
void blockStopSignalsInThisThread() noexcept;

} // namespace zelnor::base
