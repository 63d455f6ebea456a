#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace zelnor::base {

// Error numbers follow the classic runtime's table, so that a message reads the way users of the
// form designer know it.
enum class ErrorNumber : int {
    InvalidProcedureCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    TypeMismatch = 13,
    BadFileName = 52,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
    ApplicationDefined = 1004,
};

// The classic description of an error number ("Overflow", "Input past end of file" ...).
std::string_view describe(ErrorNumber number);

// The one error type of a run: a number, a description, and where it arose (the file being read or
// written and, when known, the line number counted from 1).
class RunError : public std::exception {
public:
    explicit RunError(ErrorNumber number);
    RunError(ErrorNumber number, std::string description);

    int number() const noexcept { return static_cast<int>(m_number); }
    ErrorNumber errorNumber() const noexcept { return m_number; }
    const std::string& description() const noexcept { return m_description; }
    const std::string& file() const noexcept { return m_file; }
    std::int64_t line() const noexcept { return m_line; }

    // Records where the error arose unless an inner layer already did; line 0 means "no line".
    RunError& locate(std::string_view file, std::int64_t line = 0);

    // "Error 62: Input past end of file (/forms/Main.frm, line 40)".
    std::string message() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    void refreshWhat();

    ErrorNumber m_number;
    std::string m_description;
    std::string m_file;
    std::int64_t m_line = 0;
    bool m_located = false;
    std::string m_what;
};

// Error 52 for a field of the front end left empty, naming it: "Error 52: Bad file name or number
// (Forms Folder is empty)".
RunError emptyFieldError(std::string_view field);

// Maps a system error (errno) met while opening, reading or writing a file to the classic number.
// `writing` tells a missing folder on output (path not found) from a missing input file.
RunError fileError(int systemError, bool writing);

// Error 1004 "Unable to save the workbook: " and the reason: the one form of every failed save.
RunError saveError(std::string_view reason);
// The same with a system error's reason in the classic runtime's words ("Disk full" ...).
RunError saveError(int systemError);

// For a catch (...) block: rethrows the exception being handled, a run error located at `file`
// and `line` (unless an inner layer located it already), a lack of memory as error 7 there, and
// anything else unchanged.
[[noreturn]] void rethrowLocated(std::string_view file, std::int64_t line = 0);

// For a catch (...) block where a run ends: the run error being handled, a lack of memory as
// error 7; anything else is rethrown.
RunError currentRunError();

} // namespace zelnor::base
