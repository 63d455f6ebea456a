#include "workbook/save_workbook.h"

#include "base/file_name.h"
#include "base/run_error.h"
#include "workbook/xls/xls_writer.h"
#include "workbook/xlsx_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <clocale>
#include <io.h>
#else
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#endif

namespace zelnor::workbook {

namespace {

using base::ErrorNumber;
using base::RunError;

constexpr const char* kSaveFailed = "Unable to save the workbook: ";

RunError saveError(std::string_view reason, const std::string& fileName) {
    RunError error(ErrorNumber::ApplicationDefined, kSaveFailed + std::string(reason));
    error.locate(fileName);
    return error;
}

RunError saveError(int systemError, const std::string& fileName) {
    return saveError(base::fileError(systemError, true).description(), fileName);
}

bool endsWithXlsx(std::string_view name) {
    constexpr std::string_view suffix = ".xlsx";
    if (name.size() < suffix.size())
        return false;
    const auto tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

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

// The file a workbook is first written to: created empty and exclusively beside the target, so
// that the rename that completes the save stays within one file system, and removed again unless
// the save completes.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& target, const std::string& fileName) {
        const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        std::random_device device;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = ".";
            name += target.filename().string();
            name += '.';
            name += std::to_string(device());
            name += ".tmp";
            const auto candidate = folder / name;
            errno = 0;
            std::FILE* file = std::fopen(candidate.string().c_str(), "wbx");
            if (file == nullptr) {
                if (errno == EEXIST)
                    continue;
                throw saveError(errno != 0 ? errno : EIO, fileName);
            }
            const bool closed = std::fclose(file) == 0;
            m_path = candidate;
            if (!closed)
                throw saveError(errno != 0 ? errno : EIO, fileName);
            return;
        }
        throw saveError(EEXIST, fileName);
    }
    ~TemporaryFile() {
        if (!m_path.empty()) {
            std::error_code ignored; // the save already failed; its own error is the one reported
            std::filesystem::remove(m_path, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    void keep() noexcept { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

// The bytes must be on the disk before the rename makes them the target, or a crash could leave
// a complete-looking name over an incomplete file.
void flushToDisk(const std::filesystem::path& path, const std::string& fileName) {
#ifdef _WIN32
    (void)path;
    (void)fileName;
#else
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        throw saveError(errno, fileName);
    const bool synced = ::fsync(descriptor) == 0;
    const int syncError = errno;
    const bool closed = ::close(descriptor) == 0;
    if (!synced)
        throw saveError(syncError, fileName);
    if (!closed)
        throw saveError(errno, fileName);
#endif
}

} // namespace

void saveWorkbook(const Worksheet& sheet, const std::string& fileName) {
    try {
        base::checkFileName(fileName, true);
    } catch (const RunError& error) {
        throw saveError(error.description(), fileName);
    }
    const std::filesystem::path target(fileName);

    TemporaryFile temporary(target, fileName);
    {
        CNumericLocale numbersWithPoint;
        try {
            if (endsWithXlsx(fileName))
                writeXlsx(sheet, temporary.path().string());
            else
                writeXls(sheet, temporary.path().string());
        } catch (const RunError& error) {
            if (error.errorNumber() == ErrorNumber::ApplicationDefined)
                throw RunError(ErrorNumber::ApplicationDefined, error.description()).locate(fileName);
            throw saveError(error.description(), fileName);
        }
    }
    flushToDisk(temporary.path(), fileName);
    std::error_code renameError;
    std::filesystem::rename(temporary.path(), target, renameError);
    if (renameError)
        throw saveError(renameError.default_error_condition().value(), fileName);
    temporary.keep();
}

} // namespace zelnor::workbook
