#pragma once
// Runs a program with arguments and collects its exit status and its stderr, for testing a
// command-line front end the way scripts use it.
#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelnor::test {

struct ProgramResult {
    int exitStatus = -1;
    std::string standardError;
    std::string standardOutput;
};

inline std::string shellQuoted(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs the shell command `command` and collects what it writes to the pipe into `into`.
inline int runShellCommand(const std::string& command, std::string& into) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start " + command);
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        into.append(buffer.data(), count);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string commandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(program);
    for (const auto& argument : arguments)
        command += " " + shellQuoted(argument);
    return command;
}

// Runs `program` with `arguments`; stdout is discarded, stderr collected.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramResult result;
    result.exitStatus =
        runShellCommand(commandLine(program, arguments) + " 2>&1 >/dev/null", result.standardError);
    return result;
}

// Runs `program` with `arguments`; stdout is collected, stderr discarded.
inline ProgramResult runProgramForOutput(const std::string& program,
                                         const std::vector<std::string>& arguments) {
    ProgramResult result;
    result.exitStatus =
        runShellCommand(commandLine(program, arguments) + " 2>/dev/null", result.standardOutput);
    return result;
}

// Runs `program` as a user without privileges. Root reads and writes whatever the permission bits
// say, so a permission fault shows only for another user: under root the program is started
// through setpriv as "nobody". Nothing when that cannot be arranged (no setpriv, or the program
// lies where that user cannot reach it).
inline std::optional<ProgramResult> runProgramUnprivileged(const std::string& program,
                                                           const std::vector<std::string>& arguments) {
    if (geteuid() != 0)
        return runProgram(program, arguments);
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0)
        return std::nullopt;
    const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
    auto probe = asNobody;
    probe.insert(probe.end(), {"/bin/sh", "-c", "test -x \"$0\"", program});
    if (runProgram(setpriv, probe).exitStatus != 0)
        return std::nullopt;
    auto command = asNobody;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(setpriv, command);
}

} // namespace zelnor::test
