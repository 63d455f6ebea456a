#pragma once
// Runs a program with arguments and collects its exit status and its stderr, for testing a
// command-line front end the way scripts use it.
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zelnor::test {

struct ProgramResult {
    int exitStatus = -1;
    std::string standardError;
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

// Runs `program` with `arguments`; stdout is discarded, stderr collected.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(program);
    for (const auto& argument : arguments)
        command += " " + shellQuoted(argument);
    command += " 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start " + program);
    ProgramResult result;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.standardError.append(buffer.data(), count);
    const int status = pclose(pipe);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace zelnor::test
