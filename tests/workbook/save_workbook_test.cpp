#include "base/run_error.h"
#include "tests/support/temporary_folder.h"
#include "workbook/save_workbook.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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
        EXPECT_EQ(fileFormatFor(name), page_setup::FileFormat::OfficeOpenXml) << name;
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
    for (const std::string name : {"list.xls", "list.xlsx.bak", "list", "xlsx"}) {
        EXPECT_EQ(fileFormatFor(name), page_setup::FileFormat::Excel97) << name;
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
        {folder / "folder.xlsx", "Path/File access error: the target is a folder, not a file"},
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
    // The file itself may be written by anyone: only the folder stands in the way.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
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

// Texts whose escaped form is too long for libxlsxwriter, put into the file once it is written:
// letters that hardly compress make the result far larger than libxlsxwriter's own file.
Worksheet sheetOfTextsPutInAfterTheLibrary() {
    Worksheet sheet;
    std::uint32_t state = 1;
    for (std::int32_t column = 1; column <= 2; ++column) {
        std::u16string text;
        while (text.size() + 15 <= kMaxCellTextLength) {
            text += u"_x0041_";
            for (int letter = 0; letter < 8; ++letter) {
                state = state * 1103515245 + 12345;
                text += static_cast<char16_t>(u'a' + (state >> 16) % 26);
            }
        }
        sheet.setCellText(1, column, text);
    }
    return sheet;
}

TEST(SaveWorkbook, AWriteThatFailsLeavesTheExistingFileAndNoTemporaryFile) {
    struct Case {
        const char* what;
        Worksheet sheet;
        rlim_t limit;
    };
    std::vector<Case> cases;
    cases.push_back({"rows", {}, 4096});
    for (std::int32_t row = 1; row <= 2000; ++row)
        cases.back().sheet.setCellText(
            row, 1, u"a text that is different in every row " + std::u16string(row % 50, u'x'));
    // Only writing the texts into libxlsxwriter's file passes the limit.
    cases.push_back({"texts put in after the library", sheetOfTextsPutInAfterTheLibrary(), 8192});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder folder;
        const auto target = folder.write("book.xlsx", "old content");
        FailedSave failure;
        {
            FileSizeLimit limit(c.limit);
            failure = failedSave(c.sheet, target);
        }
        EXPECT_EQ(failure.number, 1004);
        EXPECT_NE(failure.description.find("Disk full"), std::string::npos) << failure.description;
        EXPECT_EQ(test::readFile(target), "old content");
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"book.xlsx"});
        // Without the limit the same save succeeds.
        saveWorkbook(c.sheet, target);
        EXPECT_GT(fs::file_size(target), c.limit);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"book.xlsx"});
    }
}
#endif

#ifndef _WIN32
// What stands at the name decides what a save may do: only a regular file is replaced, through
// the links that lead to it, keeping its mode; anything else stays as it was.
TEST(SaveWorkbook, ATargetThatIsNoRegularFileIsRefusedNamingItsKind) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"x");
    struct Case {
        const char* kind;
        // Makes the node at `path`; false when this system cannot.
        bool (*make)(const std::string& path);
        fs::file_type type;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { return fs::create_directory(path); },
         fs::file_type::directory},
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; },
         fs::file_type::fifo},
        {"a socket",
         [](const std::string& path) {
             const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (socket < 0 || path.size() >= sizeof address.sun_path)
                 return false;
             std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
             const bool bound =
                 ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(socket);
             return bound;
         },
         fs::file_type::socket},
        // The null device's numbers; only root may make a device node.
        {"a character device",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         fs::file_type::character},
    };
    for (const auto& c : cases) {
        for (const std::string name : {"node.xlsx", "node.xls"}) {
            SCOPED_TRACE(std::string(c.kind) + " " + name);
            const std::string path = folder / (std::string(c.kind).substr(2) + name);
            if (!c.make(path)) {
                std::printf("%s: cannot be made here, case skipped\n", c.kind);
                continue;
            }
            // Through a link too: the link is followed to what it names.
            const std::string link = path + ".link.xlsx";
            fs::create_symlink(path, link);
            for (const auto& target : {path, link}) {
                const FailedSave failure = failedSave(sheet, target);
                EXPECT_EQ(failure.number, 1004);
                EXPECT_EQ(failure.description,
                          "Unable to save the workbook: Path/File access error: the target is " +
                              std::string(c.kind) + ", not a file");
            }
            EXPECT_EQ(fs::symlink_status(path).type(), c.type);
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    for (const auto& name : namesIn(folder.path()))
        EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
}

struct Status {
    fs::file_type type;
    unsigned mode;
    uid_t owner;
    gid_t group;
};

Status statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {fs::symlink_status(path).type(), static_cast<unsigned>(status.st_mode & 07777), status.st_uid,
            status.st_gid};
}

TEST(SaveWorkbook, ALinkIsFollowedAndTheFileItNamesReplacedInItsOwnFolder) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"new");
    for (const std::string name : {"book.xlsx", "book.xls"}) {
        SCOPED_TRACE(name);
        const auto target = folder.write("real/" + name, "old content");
        fs::create_directories(folder.path() / "links");
        // A relative link, read from the link's own folder, and a link to that link.
        fs::create_symlink("../real/" + name, folder.path() / "links" / name);
        fs::create_symlink(name, folder.path() / "links" / ("again." + name));
        saveWorkbook(sheet, folder / ("links/again." + name));
        EXPECT_TRUE(fs::is_symlink(folder.path() / "links" / name));
        EXPECT_TRUE(fs::is_symlink(folder.path() / "links" / ("again." + name)));
        EXPECT_NE(test::readFile(target), "old content");
        EXPECT_EQ(test::readFile(folder / ("links/" + name)), test::readFile(target));
    }
    EXPECT_EQ(namesIn(folder.path() / "real"), (std::vector<std::string>{"book.xls", "book.xlsx"}));
    // A link to nothing yet gives the file it names.
    fs::create_symlink("made.xlsx", folder.path() / "real/dangling.xlsx");
    saveWorkbook(sheet, folder / "real/dangling.xlsx");
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "real/made.xlsx"));
}

TEST(SaveWorkbook, TheReplacementKeepsTheModeOwnerAndGroupOfTheFileItReplaces) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"new");
    for (const std::string name : {"book.xlsx", "book.xls"}) {
        for (const unsigned mode : {0600u, 0640u, 0664u, 0444u}) {
            SCOPED_TRACE(name + " " + std::to_string(mode));
            const auto target = folder.write(name, "old content");
            ASSERT_EQ(::chmod(target.c_str(), mode), 0);
            // Only root may give a file away; for anyone else the owner is ourselves already.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
            }
            const Status before = statusOf(target);
            saveWorkbook(sheet, target);
            const Status after = statusOf(target);
            EXPECT_NE(test::readFile(target), "old content");
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.group, before.group);
            fs::remove(target);
        }
    }
    // A new workbook gets the mode every new file gets.
    const mode_t mask = ::umask(022);
    saveWorkbook(sheet, folder / "new.xlsx");
    ::umask(mask);
    EXPECT_EQ(statusOf(folder / "new.xlsx").mode, 0644u);
}

TEST(SaveWorkbook, AFileWeMayNotWriteIsError70AndStaysAsItWas) {
    test::TemporaryFolder folder;
    const auto target = folder.write("book.xlsx", "old content");
    fs::permissions(folder.path(), fs::perms::all);
    ::chmod(target.c_str(), 0444);
    // Root may write any file: under root the save runs in a child that has become "nobody", in a
    // folder it may write into, so that only the file's own mode stands in the way.
    const auto saveAsAnotherUser = [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(2);
        Worksheet sheet;
        sheet.setCellText(1, 1, u"new");
        try {
            saveWorkbook(sheet, target);
        } catch (const RunError& error) {
            std::fprintf(stderr, "%s\n", error.message().c_str());
            std::_Exit(error.number() == 70 ? 0 : 1);
        }
        std::_Exit(1);
    };
    EXPECT_EXIT(saveAsAnotherUser(), ::testing::ExitedWithCode(0),
                "Error 70: Permission denied \\(.*book.xlsx\\)");
    EXPECT_EQ(test::readFile(target), "old content");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"book.xlsx"});
}

// The temporary file's name does not grow with the target's: a name of the longest length a
// folder entry may have is saved like any other.
TEST(SaveWorkbook, TheLongestFileNameIsSaved) {
    test::TemporaryFolder folder;
    Worksheet sheet;
    sheet.setCellText(1, 1, u"x");
    const long longest = ::pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 10);
    for (const std::string extension : {".xlsx", ".xls"}) {
        const std::string name =
            std::string(static_cast<std::size_t>(longest) - extension.size(), 'n') + extension;
        saveWorkbook(sheet, folder / name);
        EXPECT_TRUE(fs::is_regular_file(folder.path() / name)) << name.size();
    }
    EXPECT_EQ(namesIn(folder.path()).size(), 2u);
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
