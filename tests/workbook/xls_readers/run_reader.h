#pragma once
// Runs the Python reader scripts beside this header (with Debian's /usr/bin/python3, which has xlrd)
// and collects the facts they print, one "key<TAB>value" line each.
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zelnor::test {

struct ReaderFacts {
    std::map<std::string, std::string> facts;
    std::vector<std::string> otherLines; // what the reader printed besides facts (warnings ...)

    // The fact `key`, or "<missing>".
    std::string operator[](const std::string& key) const {
        const auto it = facts.find(key);
        return it == facts.end() ? "<missing>" : it->second;
    }
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `command`, returns what it printed on stdout and stderr; a failing command throws.
inline std::string runCommand(const std::string& command) {
    struct Closer {
        int* status;
        void operator()(std::FILE* pipe) const { *status = pclose(pipe); }
    };
    int status = -1;
    std::string output;
    {
        std::unique_ptr<std::FILE, Closer> pipe(popen((command + " 2>&1").c_str(), "r"), Closer{&status});
        if (!pipe)
            throw std::runtime_error("cannot run " + command);
        std::array<char, 65536> buffer;
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
            output.append(buffer.data(), got);
    }
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command + " failed:\n" + output);
    return output;
}

inline std::string readerScript(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / name).string();
}

// Runs the reader `script` with `arguments` (each quoted for the shell here).
inline ReaderFacts runReader(const std::string& script, const std::vector<std::string>& arguments) {
    std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 " + shellQuoted(readerScript(script));
    for (const std::string& argument : arguments)
        command += " " + shellQuoted(argument);
    const std::string output = runCommand(command);
    ReaderFacts result;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            result.otherLines.push_back(line);
        else
            result.facts[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return result;
}

} // namespace zelnor::test
