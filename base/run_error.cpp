/*
 * Builds the run's errors, turns errno values and std::bad_alloc into them, and records where they
 * arose. Code that throws may leave the place open; locate or rethrowLocated fills it in on the
 * way out, and the first place recorded stays. The text for what() is rebuilt whenever the place
 * or description is set, so that call needs no memory while an error is being handled.
 */
#include "base/run_error.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace zelnor::base {

std::string_view describe(ErrorNumber number) {
    switch (number) {
    case ErrorNumber::InvalidProcedureCall:
        return "Invalid procedure call or argument";
    case ErrorNumber::Overflow:
        return "Overflow";
    case ErrorNumber::OutOfMemory:
        return "Out of memory";
    case ErrorNumber::SubscriptOutOfRange:
        return "Subscript out of range";
    case ErrorNumber::TypeMismatch:
        return "Type mismatch";
    case ErrorNumber::BadFileName:
        return "Bad file name or number";
    case ErrorNumber::FileNotFound:
        return "File not found";
    case ErrorNumber::DeviceIoError:
        return "Device I/O error";
    case ErrorNumber::DiskFull:
        return "Disk full";
    case ErrorNumber::InputPastEndOfFile:
        return "Input past end of file";
    case ErrorNumber::PermissionDenied:
        return "Permission denied";
    case ErrorNumber::PathFileAccessError:
        return "Path/File access error";
    case ErrorNumber::PathNotFound:
        return "Path not found";
    case ErrorNumber::ApplicationDefined:
        return "Application-defined or object-defined error";
    }
    // Reached only by a value cast from a number that has no enumerator.
    return "Unknown error";
}

RunError::RunError(ErrorNumber number) : RunError(number, std::string(describe(number))) {}

RunError::RunError(ErrorNumber number, std::string description)
    : m_number(number), m_description(std::move(description)) {
    refreshWhat();
}

RunError& RunError::locate(std::string_view file, std::int64_t line) {
    // A flag rather than an empty m_file marks a located error, so even a call with an empty name
    // blocks later ones.
    if (!m_located) {
        m_file = file;
        m_line = line;
        m_located = true;
        refreshWhat();
    }
    return *this;
}

std::string RunError::message() const {
    return m_what;
}

void RunError::refreshWhat() {
    m_what = "Error " + std::to_string(number()) + ": " + m_description;
    if (!m_file.empty()) {
        m_what += " (" + m_file;
        if (m_line > 0)
            m_what += ", line " + std::to_string(m_line);
        m_what += ")";
    }
}

RunError emptyFieldError(std::string_view field) {
    std::string description(describe(ErrorNumber::BadFileName));
    description += " (";
    description += field;
    description += " is empty)";
    return RunError(ErrorNumber::BadFileName, std::move(description));
}

// Only ENOENT depends on `writing`; the other values map the same way for input and output.
RunError fileError(int systemError, bool writing) {
    switch (systemError) {
    case ENOENT:
        return RunError(writing ? ErrorNumber::PathNotFound : ErrorNumber::FileNotFound);
    case ENOTDIR:
        return RunError(ErrorNumber::PathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
        return RunError(ErrorNumber::PermissionDenied);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return RunError(ErrorNumber::DiskFull);
    case EFBIG:
        // The process's file-size limit, or the largest file the file system takes: no room to
        // grow the file either, but a full disk would send the user looking in the wrong place.
        return RunError(ErrorNumber::DiskFull,
                        std::string(describe(ErrorNumber::DiskFull)) + ": the file-size limit was reached");
    case ENOMEM:
        return RunError(ErrorNumber::OutOfMemory);
    case EIO:
        return RunError(ErrorNumber::DeviceIoError);
    case ENAMETOOLONG:
    case EINVAL:
        return RunError(ErrorNumber::BadFileName);
    // Error 75 covers many causes, so the system's own words are added to tell them apart.
    default: {
        std::string description(describe(ErrorNumber::PathFileAccessError));
        description += ": ";
        description += std::strerror(systemError);
        return RunError(ErrorNumber::PathFileAccessError, std::move(description));
    }
    }
}

RunError saveError(std::string_view reason) {
    std::string description = "Unable to save the workbook: ";
    description += reason;
    return RunError(ErrorNumber::ApplicationDefined, std::move(description));
}

RunError saveError(int systemError) {
    // The description, not the message, is passed on: ENOSPC gives "Unable to save the workbook:
    // Disk full" without a second "Error 61:" inside.
    return saveError(fileError(systemError, true).description());
}

// Call it only while an exception is being handled: a bare throw outside a handler ends the
// program through std::terminate.
void rethrowLocated(std::string_view file, std::int64_t line) {
    try {
        throw;
    } catch (RunError& error) {
        error.locate(file, line);
        // The error was caught by reference, so the bare throw passes on the same object with its
        // new place.
        throw;
    } catch (const std::bad_alloc&) {
        throw RunError(ErrorNumber::OutOfMemory).locate(file, line);
    }
}

RunError currentRunError() {
    try {
        throw;
    } catch (const RunError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return RunError(ErrorNumber::OutOfMemory);
    }
}

} // namespace zelnor::base
