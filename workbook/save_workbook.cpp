#include "workbook/save_workbook.h"

#include "base/file_name.h"
#include "base/file_system.h"
#include "base/run_error.h"
#include "base/temporary_file.h"
#include "workbook/xls/xls_writer.h"
#include "workbook/xlsx/xlsx_writer.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <clocale>
#else
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelnor::workbook {

namespace {

using base::ErrorNumber;
using base::RunError;

// Numbers go into the files with "." whatever locale the window set up: the writers format them
// with the C library, which follows the thread's numeric locale.
class CNumericLocale {
public:
#ifdef _WIN32
    CNumericLocale() : m_previousMode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
            m_previous = current;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumericLocale() {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        _configthreadlocale(m_previousMode);
    }

private:
    int m_previousMode;
    std::string m_previous = "C";
#else
    CNumericLocale() : m_locale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (m_locale == static_cast<locale_t>(nullptr))
            throw RunError(ErrorNumber::OutOfMemory);
        m_previous = uselocale(m_locale);
    }
    ~CNumericLocale() {
        uselocale(m_previous);
        freelocale(m_locale);
    }

private:
    locale_t m_locale;
    locale_t m_previous = static_cast<locale_t>(nullptr);
#endif
public:
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;
};

// Links are followed this many times at most, as the system follows them when it opens a file.
constexpr int kMaxLinks = 40;

std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}

// The name that a save at `fileName` replaces: the file its links lead to, a link's target read
// relative to the link's folder. Replacing the link itself would cut it off from the file it names.
std::string followLinks(const std::string& fileName) {
    std::string path = fileName;
    std::vector<char> target(256);
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        for (;;) {
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                throw base::saveError(errno).locate(fileName);
            if (static_cast<std::size_t>(length) < target.size()) {
                const std::string link(target.data(), static_cast<std::size_t>(length));
                path = link.starts_with('/') ? link : folderOf(path) + link;
                break;
            }
            target.resize(target.size() * 2);
        }
    }
    throw base::saveError(ELOOP).locate(fileName);
}

// Where a save goes, and what stands there now.
struct Target {
    std::string path;                            // the name given, or the file its links lead to
    std::optional<base::FileOwnership> replaced; // the file there now, when there is one
    // The file there now, open and locked for the save's time: a text run writing it holds the
    // same lock, and its listing must not be replaced under it.
    base::UniqueFd lock;
};

Target inspectTarget(const std::string& fileName) {
    Target target{followLinks(fileName), std::nullopt, {}};
    struct stat status {};
    if (::stat(target.path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return target; // a new file; a missing folder shows when the temporary file is made
        throw base::saveError(errno).locate(fileName);
    }
    if (!S_ISREG(status.st_mode)) {
        // Renaming over a device, a FIFO or a socket would put a file in its place; a folder cannot
        // be replaced at all.
        std::string reason(base::describe(ErrorNumber::PathFileAccessError));
        reason += ": the target is ";
        reason += base::kindName(status.st_mode);
        reason += ", not a file";
        throw base::saveError(reason).locate(fileName);
    }
    // A file we may not write is not ours to replace, as when a text file is written in place.
    target.lock.reset(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!target.lock)
        throw base::fileError(errno, true).locate(fileName);
    if (::flock(target.lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw RunError(ErrorNumber::PermissionDenied,
                           std::string(base::describe(ErrorNumber::PermissionDenied)) +
                               ": the output is in use by another run")
                .locate(fileName);
        // A file system without locks takes the save unlocked, as it takes a text run.
        if (error != ENOLCK && error != EINVAL && error != EOPNOTSUPP)
            throw base::fileError(error, true).locate(fileName);
    }
    target.replaced = base::FileOwnership{status.st_mode, status.st_uid, status.st_gid};
    return target;
}

// A run error of a step of the save, as the save's error naming the file.
[[noreturn]] void throwAsSaveError(const RunError& error, const std::string& fileName) {
    if (error.errorNumber() == ErrorNumber::ApplicationDefined)
        throw RunError(ErrorNumber::ApplicationDefined, error.description()).locate(fileName);
    throw base::saveError(error.description()).locate(fileName);
}

} // namespace

void saveWorkbook(const Worksheet& sheet, const std::string& fileName) {
    const Target target = inspectTarget(fileName);
    try {
        base::checkFileName(fileName);
        // A workbook that replaces another is private until it takes the old one's mode, so that
        // it is never readable by more people than the old one while it is written.
        base::TemporaryFile temporary(folderOf(target.path), target.replaced ? 0600 : 0666);
        {
            CNumericLocale numbersWithPoint;
            if (fileFormatFor(fileName) == page_setup::FileFormat::OfficeOpenXml)
                writeXlsx(sheet, temporary.path(), {temporary.folderPath(), temporary.scratchPath()});
            else
                writeXls(sheet, temporary.path());
        }
        temporary.commit(target.path, target.replaced ? &*target.replaced : nullptr);
    } catch (const RunError& error) {
        throwAsSaveError(error, fileName);
    }
}

page_setup::FileFormat fileFormatFor(std::string_view fileName) {
    constexpr std::string_view suffix = ".xlsx";
    if (fileName.size() < suffix.size())
        return page_setup::FileFormat::Excel97;
    const auto tail = fileName.substr(fileName.size() - suffix.size());
    const bool xlsx = std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return xlsx ? page_setup::FileFormat::OfficeOpenXml : page_setup::FileFormat::Excel97;
}

} // namespace zelnor::workbook
