#include "base/run_error.h"
#include "tests/support/temporary_folder.h"
#include "workbook/save_workbook.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zelnor::workbook {
namespace {

using base::RunError;
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveWorkbook, ANameEndingXlsxInAnyCaseIsOfficeOpenXml) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"Legend");
    for (const std::string name : {"a.xlsx", "b.XLSX", "c.XlSx"}) {
        saveWorkbook(sheet, folder / name);
        EXPECT_EQ(test::readFile(folder / name).substr(0, 4), std::string("PK\x03\x04", 4)) << name;
    }
    // Nothing but the saved files stays in the folder.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a.xlsx", "b.XLSX", "c.XlSx"}));
}

TEST(SaveWorkbook, AnyOtherNameIsAnExcel97Workbook) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"Legend");
    for (const std::string name : {"list.xls", "list.xlsx.bak", "list"}) {
        saveWorkbook(sheet, folder / name);
        // Compound files begin with the signature D0 CF 11 E0 A1 B1 1A E1.
        EXPECT_EQ(test::readFile(folder / name).substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4)) << name;
    }
}

struct FailedSave {
    int number = 0;
    std::string description;
};

FailedSave failedSave(const Worksheet& sheet, const std::string& fileName) {
    try {
        saveWorkbook(sheet, fileName);
    } catch (const RunError& error) {
        return {error.number(), error.description()};
    }
    return {};
}

TEST(SaveWorkbook, AFailedSaveIsError1004NamingTheReason) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"x");
    fs::create_directory(folder.path() / "folder.xlsx");

    struct Case {
        std::string fileName;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {folder / "missing/book.xlsx", "Path not found"},
        {folder / "missing/book.xls", "Path not found"},
        {folder / "folder.xlsx", "Path/File access error"},
        {folder / "*.xlsx", "Bad file name or number"},
        {"", "Bad file name or number"},
    };
    for (const auto& c : cases) {
        const FailedSave failure = failedSave(sheet, c.fileName);
        EXPECT_EQ(failure.number, 1004) << c.fileName;
        EXPECT_NE(failure.description.find("Unable to save the workbook"), std::string::npos) << c.fileName;
        EXPECT_NE(failure.description.find(c.reason), std::string::npos) << failure.description;
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"folder.xlsx"});
    EXPECT_TRUE(fs::is_empty(folder.path() / "folder.xlsx"));
}

#ifndef _WIN32
TEST(SaveWorkbook, WithoutPermissionLeavesTheExistingFileAsItWas) {
    test::TemporaryFolder folder;
    const auto target = folder.write("locked/book.xlsx", "old content");
    // Anyone may read and enter the folder, nobody may write into it.
    fs::permissions(folder.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
    // Permissions do not bind the superuser: under root the save runs in a child process that has
    // become "nobody".
    const auto saveAsAnotherUser = [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(2);
        Worksheet sheet;
        sheet.setCellText(1, 1, u"new");
        const FailedSave failure = failedSave(sheet, target);
        std::fprintf(stderr, "error %d: %s\n", failure.number, failure.description.c_str());
        const bool refused =
            failure.number == 1004 && failure.description.find("Permission denied") != std::string::npos;
        std::_Exit(refused ? 0 : 1);
    };
    EXPECT_EXIT(saveAsAnotherUser(), ::testing::ExitedWithCode(0), "error 1004: .*Permission denied");
    EXPECT_EQ(test::readFile(target), "old content");
    EXPECT_EQ(namesIn(folder.path() / "locked"), std::vector<std::string>{"book.xlsx"});
}

// A file-size limit makes every write past it fail as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

TEST(SaveWorkbook, AWriteThatFailsLeavesTheExistingFileAndNoTemporaryFile) {
    test::TemporaryFolder folder;
    const auto target = folder.write("book.xlsx", "old content");
    Worksheet sheet;
    for (std::int32_t row = 1; row <= 2000; ++row)
        sheet.setCellText(row, 1, u"a text that is different in every row " + std::u16string(row % 50, u'x'));
    FailedSave failure;
    {
        FileSizeLimit limit(4096);
        failure = failedSave(sheet, target);
    }
    EXPECT_EQ(failure.number, 1004);
    EXPECT_NE(failure.description.find("Disk full"), std::string::npos) << failure.description;
    EXPECT_EQ(test::readFile(target), "old content");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"book.xlsx"});
}
#endif

TEST(SaveWorkbook, ReplacesAnExistingFileOnlyWhenComplete) {
    test::TemporaryFolder folder;
    const auto target = folder.write("book.xlsx", "old content");
    Worksheet sheet;
    sheet.setCellText(1, 1, u"new");
    saveWorkbook(sheet, target);
    EXPECT_EQ(test::readFile(target).substr(0, 2), "PK");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"book.xlsx"});
}

} // namespace
} // namespace zelnor::workbook
