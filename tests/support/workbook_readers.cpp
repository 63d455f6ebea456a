/*
 * Runs the Python reader scripts and LibreOffice as child processes and turns what the scripts
 * print into facts. Both runReaderScript and runReader go through runScript, which throws on a
 * non-zero exit status, so output of a failed run is not parsed. cellsOf is a second step, on the
 * facts runReader returns.
 */
#include "tests/support/workbook_readers.h"

#include "tests/support/json_quoted.h"
#include "tests/support/run_program.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zelnor::test {

namespace {

// Adds to `into` without clearing it, so runReader can call it once per output stream. The first
// tab splits key from value, later tabs stay in the value, and a repeated key keeps its last
// value.
void splitLines(const std::string& text, ReaderFacts& into, bool factsAllowed) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (factsAllowed && tab != std::string::npos)
            into.facts[line.substr(0, tab)] = line.substr(tab + 1);
        else if (!line.empty())
            into.otherLines.push_back(line);
        start = end + 1;
    }
}

ProgramResult runScript(const std::string& script, const std::vector<std::string>& arguments) {
    // env takes the leading NAME=value as a setting for the program after it; it makes Python
    // write UTF-8 whatever the locale.
    std::vector<std::string> command{"PYTHONIOENCODING=utf-8", kSystemPython, readerScript(script)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto result = runProgram("/usr/bin/env", command);
    if (result.exitStatus != 0)
        throw std::runtime_error(script + " failed with status " + std::to_string(result.exitStatus) + ":\n" +
                                 result.standardError);
    return result;
}

} // namespace

std::string readerScript(const std::string& name) {
    return std::string(ZELNOR_TEST_READERS_DIR) + "/" + name;
}

std::string ReaderFacts::operator[](const std::string& key) const {
    const auto found = facts.find(key);
    return found == facts.end() ? "<missing>" : found->second;
}

std::map<std::pair<int, int>, ReadCell> cellsOf(const ReaderFacts& facts) {
    std::map<std::pair<int, int>, ReadCell> cells;
    for (const auto& [key, value] : facts.facts) {
        int row = 0;
        int column = 0;
        // The size check keeps substr(2), which skips the type letter and the character after it,
        // from throwing.
        if (std::sscanf(key.c_str(), "cell %d %d", &row, &column) != 2 || value.size() < 2)
            continue;
        ReadCell cell;
        cell.number = value[0] == 'n';
        if (cell.number) {
            const double number = std::stod(value.substr(2));
            // "n 12.0" becomes "12", while "n 0.5" keeps the digits the script printed.
            cell.text = number == std::floor(number) ? std::to_string(static_cast<long long>(number))
                                                     : value.substr(2);
        } else {
            cell.text = jsonUnquoted(value.substr(2));
        }
        cells[{row, column}] = cell;
    }
    return cells;
}

std::string runReaderScript(const std::string& script, const std::vector<std::string>& arguments) {
    return runScript(script, arguments).standardOutput;
}

ReaderFacts runReader(const std::string& script, const std::vector<std::string>& arguments) {
    const auto result = runScript(script, arguments);
    ReaderFacts facts;
    splitLines(result.standardOutput, facts, true);
    // Warnings must not pass for facts, even when they contain a tab.
    splitLines(result.standardError, facts, false);
    return facts;
}

void convertWithLibreOffice(const std::vector<std::string>& files, const std::string& format,
                            const std::string& outputFolder, const std::string& profile) {
    std::vector<std::string> command{"300",        "soffice",     "-env:UserInstallation=file://" + profile,
                                     "--headless", "--norestore", "--convert-to",
                                     format,       "--outdir",    outputFolder};
    command.insert(command.end(), files.begin(), files.end());
    outputOf("timeout", command);
}

} // namespace zelnor::test
