#pragma once
// Runs the independent workbook readers (the Python readers of Debian's python3-openpyxl and
// python3-xlrd, LibreOffice) on files a test saved, and collects what they report.
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace zelnor::test::readers {

// The interpreter the readers belong to: another python3 may come first on PATH.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output
};

// Runs `command` through the shell, standard error going to the test's own.
inline CommandResult runShell(const std::string& command) {
    struct PipeCloser {
        int* exitStatus;
        void operator()(std::FILE* pipe) const noexcept { *exitStatus = ::pclose(pipe); }
    };
    CommandResult result;
    int status = -1;
    {
        std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(command.c_str(), "r"), PipeCloser{&status});
        if (!pipe)
            throw std::runtime_error("cannot run " + command);
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            result.output.append(buffer, read);
    }
    result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// What describe_workbook.py reports: one value for each key ("cell 2 3", "width 4", "paper" ...).
class WorkbookFacts {
public:
    // `reader` is "openpyxl" or "xlrd".
    WorkbookFacts(const std::string& reader, const std::string& path) {
        const auto result = runShell(std::string(kSystemPython) + " " +
                                     shellQuoted(ZELNOR_TEST_READERS_DIR "/describe_workbook.py") + " " +
                                     reader + " " + shellQuoted(path));
        if (result.exitCode != 0)
            throw std::runtime_error(reader + " could not read " + path);
        std::size_t start = 0;
        while (start < result.output.size()) {
            auto end = result.output.find('\n', start);
            if (end == std::string::npos)
                end = result.output.size();
            const std::string line = result.output.substr(start, end - start);
            const auto tab = line.find('\t');
            if (tab != std::string::npos)
                m_facts[line.substr(0, tab)] = line.substr(tab + 1);
            start = end + 1;
        }
    }

    // The value of `key`, or "(none)" when the reader reported nothing for it.
    std::string operator[](const std::string& key) const {
        const auto found = m_facts.find(key);
        return found == m_facts.end() ? "(none)" : found->second;
    }
    double number(const std::string& key) const { return std::stod((*this)[key]); }
    bool has(const std::string& key) const { return m_facts.count(key) != 0; }
    const std::map<std::string, std::string>& all() const noexcept { return m_facts; }

private:
    std::map<std::string, std::string> m_facts;
};

} // namespace zelnor::test::readers
