#pragma once
// The tests' one way to run a child program: directly, with no shell between, so that no argument
// needs quoting; both of its outputs are collected.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelnor::test {

struct ProgramResult {
    // The exit status, or -1 when a signal ended the program or it could not be started.
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Where a child's standard streams lead when they do not lead where runProgram puts them.
struct ProgramStreams {
    // A file the program reads as its standard input; empty: an empty input (/dev/null).
    std::string inputFile;
    // Its standard error goes into the pipe of its standard output (standardError stays empty).
    bool errorIntoOutput = false;
    // The test takes this many bytes of the standard output and then closes that pipe, as a reader
    // such as `head -c` that stops early: the program's later writes there find no reader. Nothing:
    // the output is read to its end.
    std::optional<std::size_t> outputBytesTaken;
};

// Runs `program` (a path, or a name looked up on PATH) with `arguments`; its standard input is
// empty. The program starts with SIGPIPE at its default action, as a shell starts it, whatever the
// test process does with that signal. Throws std::runtime_error when no process can be made; a
// program that cannot be started (or whose input file cannot be opened) gives exit status -1 and
// the reason in standardError.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// runProgram with its standard streams led as `streams` says.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramStreams& streams);

// What `program` prints on its standard output; throws std::runtime_error, with the command and
// what it printed on its standard error, when it does not exit with status 0.
std::string outputOf(const std::string& program, const std::vector<std::string>& arguments);

// Runs `program` with `arguments` with its stderr on a pseudo-terminal `columns` wide (TERM=xterm)
// and its stdin and stdout on /dev/null; standardError holds what the terminal received. A program
// still running after `timeout` is killed and reported with exit status -1.
ProgramResult runProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                                   unsigned short columns,
                                   std::chrono::seconds timeout = std::chrono::seconds(60));

// What a terminal shows after receiving `bytes`, one entry a line, the last one being the line the
// cursor is on: carriage return, line feed and erasing to the end of the line are followed, every
// other byte is drawn where the cursor stands.
std::vector<std::string> terminalScreen(const std::string& bytes);

// Runs `program` as a user without privileges. Root reads and writes whatever the permission bits
// say, so a permission fault shows only for another user: under root the program is started
// through setpriv as "nobody". Nothing when that cannot be arranged (no setpriv, or the program
// lies where that user cannot reach it).
std::optional<ProgramResult> runProgramUnprivileged(const std::string& program,
                                                    const std::vector<std::string>& arguments);

// A child program left running while a test acts on it (a signal in the middle of its work); its
// standard input is empty and both outputs are discarded. One still running when the object goes
// is killed and waited for.
class StartedProgram {
public:
    // Throws std::runtime_error when the program cannot be started.
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Whether it has ended, without waiting.
    bool ended();
    // Sends it `signalNumber`; false when it could not be sent (it has ended).
    bool signal(int signalNumber);
    // Waits for its end: its exit status, or -1 when a signal ended it.
    int wait();

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

} // namespace zelnor::test
