#pragma once
// The window's answer to SIGINT, SIGTERM and SIGHUP, as zelnor-cli answers them: a save's temporary
// files go at once, in the handler itself, and the program then ends with 128 + the signal's number.
#include <QObject>

class QSocketNotifier;

namespace zelnor::app {

class frmZelnor;

class SignalStop : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (a signal ignored from the start stays ignored) for as long as the
    // object lives; one object at a time. The program then ends: through the event loop when
    // `window` is idle, at once when a run is under way, since a run cannot be stopped half way and
    // the window waits for it on closing (its temporary files are gone already, and an output it
    // writes in place is left where it stands, as zelnor-cli leaves it).
    explicit SignalStop(const frmZelnor& window);
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

private:
    void readSignal();

    const frmZelnor& m_window;
    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace zelnor::app
