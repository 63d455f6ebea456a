/*
 * Starts child programs, gathers what they print and turns the way they ended into a
 * ProgramResult. Runs over pipes use posix_spawnp: the child gets the write ends, the parent
 * closes its own copies, collect drains the read ends, and only then is the child waited for.
 * runProgramOnTerminal forks instead, puts the child in a session of its own and reads a
 * pseudo-terminal against a deadline; terminalScreen turns such bytes into lines. StartedProgram
 * keeps the child's id and, once it is reaped, its status, because a child can be waited for only
 * once.
 */
#include "tests/support/run_program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelnor::test {

namespace {

class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the original descriptors out of the child, which receives just the
        // copies dup2 makes. A child that held the read end itself would never notice that its
        // reader had gone.
        if (::pipe2(m_ends.data(), O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read() const noexcept { return m_ends[0]; }
    int write() const noexcept { return m_ends[1]; }
    void closeRead() noexcept { closeEnd(0); }
    void closeWrite() noexcept { closeEnd(1); }

private:
    // The -1 makes a second close do nothing; by then the same number could belong to another open
    // descriptor.
    void closeEnd(int end) noexcept {
        if (m_ends[end] >= 0)
            ::close(m_ends[end]);
        m_ends[end] = -1;
    }
    std::array<int, 2> m_ends{-1, -1};
};

// Pairs the init and destroy calls of the spawn actions, also when an exception leaves the caller.
// It cannot be copied, since two copies would destroy the same actions twice.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() noexcept { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() noexcept { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// Reads both pipes at once, so that a child filling one while the other is waited on still
// finishes: the error pipe (when there is one) to its end, the output pipe to its end or until
// `outputBytesTaken` bytes of it are read, when its read end is closed.
void collect(Pipe& output, Pipe* error, std::optional<std::size_t> outputBytesTaken, ProgramResult& result) {
    // poll skips an entry whose descriptor is negative and sets its revents to 0. A missing error
    // pipe and a finished one are therefore both marked with -1, and `open` counts the entries
    // still in use.
    std::array<pollfd, 2> ends{pollfd{output.read(), POLLIN, 0},
                               pollfd{error != nullptr ? error->read() : -1, POLLIN, 0}};
    std::array<std::string*, 2> texts{&result.standardOutput, &result.standardError};
    std::array<char, 65536> buffer;
    int open = error != nullptr ? 2 : 1;
    const auto closeOutputWhenTaken = [&] {
        if (ends[0].fd >= 0 && outputBytesTaken && result.standardOutput.size() >= *outputBytesTaken) {
            output.closeRead();
            ends[0].fd = -1;
            --open;
        }
    };
    // Called before the first poll for a limit of 0 bytes: the pipe is then closed without a read.
    closeOutputWhenTaken();
    while (open > 0) {
        if (::poll(ends.data(), ends.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("cannot wait for a child's output: ") +
                                     std::strerror(errno));
        }
        for (std::size_t index = 0; index < ends.size(); ++index) {
            // A hang-up is reported in revents though only POLLIN was asked for, so a pipe closed
            // without output also gets through to the read that finds its end.
            if (ends[index].fd < 0 || ends[index].revents == 0)
                continue;
            std::size_t wanted = buffer.size();
            // Reads no further than the limit: with 10 bytes to take and 7 held, it asks for 3.
            // The result is never 0, because closeOutputWhenTaken has already retired a pipe whose
            // limit is reached; a read of 0 bytes would look like the end.
            if (index == 0 && outputBytesTaken)
                wanted = std::min(wanted, *outputBytesTaken - result.standardOutput.size());
            const ssize_t got = ::read(ends[index].fd, buffer.data(), wanted);
            if (got > 0) {
                texts[index]->append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file and a read error both finish this pipe. The descriptor itself stays
                // open until its Pipe closes it.
                ends[index].fd = -1;
                --open;
            }
        }
        closeOutputWhenTaken();
    }
}

// The words of a command line, program first, and the argument vector that points into them.
std::vector<std::string> commandWords(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// The pointers lead into `words`, which must outlive the vector and stay unchanged while it is in
// use. The closing null marks the end for the exec call.
std::vector<char*> argumentVector(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Returns the raw wait status, which exitStatusOf decodes. A signal that interrupts the wait only
// starts it again.
int waitFor(pid_t child, const std::string& program) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + program + ": " + std::strerror(errno));
    }
    return status;
}

int exitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return runProgram(program, arguments, ProgramStreams{});
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramStreams& streams) {
    std::vector<std::string> words = commandWords(program, arguments);
    std::vector<char*> argv = argumentVector(words);

    Pipe output;
    // Stays empty when both outputs share one pipe; the child's standard error is then a second
    // copy of the output's write end.
    std::optional<Pipe> error;
    if (!streams.errorIntoOutput)
        error.emplace();
    SpawnActions actions;
    const std::string input = streams.inputFile.empty() ? "/dev/null" : streams.inputFile;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), output.write(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), error ? error->write() : output.write(), STDERR_FILENO);
    SpawnAttributes attributes;
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    // An ignored signal stays ignored across exec, so a test process that ignores SIGPIPE would
    // otherwise hand that on to the child.
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigdefault(attributes.get(), &defaultSignals);
    // The set of default signals has no effect without this flag.
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned =
        ::posix_spawnp(&child, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    // The parent's write ends must be closed before collect: while one is open, the pipe never
    // reports its end and collect would wait forever.
    output.closeWrite();
    if (error)
        error->closeWrite();
    ProgramResult result;
    // posix_spawnp returns the error number instead of setting errno. The exit status keeps its
    // initial -1.
    if (spawned != 0) {
        result.standardError = "cannot start " + program + ": " + std::strerror(spawned);
        return result;
    }
    // Drained before waiting, since a child blocked on a full pipe could never end.
    collect(output, error ? &*error : nullptr, streams.outputBytesTaken, result);
    result.exitStatus = exitStatusOf(waitFor(child, program));
    return result;
}

std::string outputOf(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = runProgram(program, arguments);
    if (result.exitStatus != 0) {
        std::string command = program;
        for (const auto& argument : arguments)
            command += " " + argument;
        throw std::runtime_error(command + " ended with status " + std::to_string(result.exitStatus) + ":\n" +
                                 result.standardError);
    }
    // A member of a local variable is not moved implicitly on return, so without std::move the
    // whole output would be copied.
    return std::move(result.standardOutput);
}

std::optional<ProgramResult> runProgramUnprivileged(const std::string& program,
                                                    const std::vector<std::string>& arguments) {
    if (::geteuid() != 0)
        return runProgram(program, arguments);
    const std::string setpriv = "/usr/bin/setpriv";
    if (::access(setpriv.c_str(), X_OK) != 0)
        return std::nullopt;
    // Clearing the supplementary groups matters as well: root's groups could still grant access
    // that the test expects to be refused.
    const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
    auto probe = asNobody;
    // Asks as the unprivileged user whether the program can be executed, so that an unreachable
    // program gives nothing instead of a failed run. `test` takes the name as a path and does not
    // search PATH.
    probe.insert(probe.end(), {"/usr/bin/test", "-x", program});
    if (runProgram(setpriv, probe).exitStatus != 0)
        return std::nullopt;
    auto command = asNobody;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(setpriv, command);
}

ProgramResult runProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                                   unsigned short columns, std::chrono::seconds timeout) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    // The child inherits the terminal's other end already open, so that reading never finds it
    // closed before the child has started.
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error(std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The environment is made before the fork: the child may only call what is safe in a signal
    // handler until it runs the program.
    std::vector<std::string> environment{"TERM=xterm"};
    // The comparison includes the equals sign, so TERM itself is replaced while a variable such as
    // TERMINFO is kept.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "TERM=", 5) != 0)
            environment.emplace_back(*entry);
    // Pointers are taken only once `environment` is complete, because a vector that grows moves
    // its strings.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("cannot start ") + program + ": " + std::strerror(errno));
    if (child == 0) {
        // The copies made by dup2 stay open across execve, while the master and the original
        // terminal descriptor close there. If execve fails, _exit ends the child with 127 without
        // running the exit handlers or flushing the buffers it inherited from the test process. A
        // program that cannot be started thus shows here as 127, not as -1.
        const int null = ::open("/dev/null", O_RDWR);
        ::setsid();
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(terminal, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(terminal);
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    std::array<char, 4096> buffer{};
    for (;;) {
        // Measured anew in each round, so a program that keeps printing does not stretch the
        // timeout. A remainder below one millisecond is cut to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{master, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t count = ::read(master, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // EIO once the child and every program it started have closed the terminal.
        if (count <= 0)
            break;
        result.standardError.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(master);
    // Also reaps a child killed at the deadline, which would otherwise remain as a zombie.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// `column` counts bytes and never passes the length of the line. Bytes drawn after a carriage
// return replace old ones singly: "abc\rd" shows "dbc", and an erase sequence after it leaves "d".
std::vector<std::string> terminalScreen(const std::string& bytes) {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    const std::string eraseRest = "\x1b[K";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string& line = lines.back();
        if (bytes.compare(at, eraseRest.size(), eraseRest) == 0) {
            line.resize(std::min(line.size(), column));
            // Moves to the last byte of the sequence; the loop's own step goes past it.
            at += eraseRest.size() - 1;
        } else if (bytes[at] == '\r') {
            column = 0;
        } else if (bytes[at] == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (column < line.size())
                line[column] = bytes[at];
            else
                line.push_back(bytes[at]);
            ++column;
        }
    }
    return lines;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = commandWords(program, arguments);
    std::vector<char*> argv = argumentVector(words);
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // If this fails, the constructor throws and the destructor does not run. That matters because
    // kill with the id -1 would signal every process the user may signal.
    const int spawned = ::posix_spawnp(&m_pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
}

// ended() reaps a child that has already finished, so the kill is reached only for one not yet
// reaped, whose id the system cannot have given to another process.
StartedProgram::~StartedProgram() {
    if (ended())
        return;
    ::kill(m_pid, SIGKILL);
    try {
        wait();
    } catch (const std::runtime_error&) {
        // nothing more can be done for a child that cannot be waited for
    }
}

// A successful waitpid reaps the child and a later one would fail, so the status is stored and
// m_ended stops further calls.
bool StartedProgram::ended() {
    if (!m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_ended = true;
    return m_ended;
}

// Checking ended() first keeps the signal from going to a reaped child's id, which may be in use
// again.
bool StartedProgram::signal(int signalNumber) {
    return !ended() && ::kill(m_pid, signalNumber) == 0;
}

// Can be called again, or after ended() has returned true: the stored status is then decoded
// without another wait.
int StartedProgram::wait() {
    if (!m_ended) {
        m_status = waitFor(m_pid, "the started program");
        m_ended = true;
    }
    return exitStatusOf(m_status);
}

} // namespace zelnor::test
