// Faults met from outside, end to end through zelnor-cli: each run ends the way it should, says in
// stderr which file failed and why, and loses nothing it had already written.
#include "tests/support/big_forms.h"
#include "tests/support/control_character_names.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using zelnor::test::ProgramResult;
using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::runProgramOnTerminal;
using zelnor::test::TemporaryFolder;
using zelnor::test::terminalScreen;

namespace fs = std::filesystem;

namespace {

const std::string kForm = "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n";

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A run that hangs is stopped after this long and fails its test with status 137.
constexpr const char* kTimeLimit = "120";
// A save that hangs is stopped sooner: a minute.
constexpr const char* kSaveTimeLimit = "60";

std::vector<std::string> withinTimeLimit(const std::vector<std::string>& arguments,
                                         const char* seconds = kTimeLimit) {
    std::vector<std::string> limited{"-s", "KILL", seconds, ZELNOR_CLI_PATH};
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    return limited;
}

ProgramResult runCli(const std::vector<std::string>& arguments, const char* seconds = kTimeLimit) {
    return runProgram("/usr/bin/timeout", withinTimeLimit(arguments, seconds));
}

std::optional<ProgramResult> runCliUnprivileged(const std::vector<std::string>& arguments) {
    return zelnor::test::runProgramUnprivileged("/usr/bin/timeout", withinTimeLimit(arguments));
}

// Every file under `folder` with its bytes (links as their targets' names), to tell that a run left
// them all as they were and added none.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink())
            files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[entry.path().string()] = readFile(entry.path().string());
        else
            files[entry.path().string()] =
                "(" + std::to_string(static_cast<int>(entry.status().type())) + ")";
    }
    return files;
}

// A folder that an unprivileged run can enter and write into.
void openToEveryone(const fs::path& folder) {
    fs::permissions(folder, fs::perms::all);
}

} // namespace

// A form file that cannot be read ends the run with the error and the file's name; the records of
// the files read before it stay in the output.
TEST(Faults, FormFileThatCannotBeReadEndsTheRunNamingIt) {
    struct Case {
        const char* name;
        std::string expectedError;
        // Makes `path` a form file that fails; false when this system cannot set the fault up.
        bool (*makeFault)(const std::string& path);
    };
    const Case cases[] = {
        // A link whose target is gone: the walk lists it as a file, the open finds nothing, as when
        // the file disappears between the listing and the reading.
        {"vanished", "Error 53: File not found",
         [](const std::string& path) { return symlink("Gone.frm", path.c_str()) == 0; }},
        // A file that opens but fails to read: the process's memory at address 0 is never mapped.
        {"read failure", "Error 57: Device I/O error",
         [](const std::string& path) {
             return fs::exists("/proc/self/mem") && symlink("/proc/self/mem", path.c_str()) == 0;
         }},
        // One line without an end, a byte past 256 MB: a sparse file, quick to make and to read.
        {"line past the limit", "Error 7: Out of memory: the line is longer than 256 MB",
         [](const std::string& path) {
             const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             const bool made = file >= 0 && ftruncate(file, (off_t(256) << 20) + 1) == 0;
             return file >= 0 && close(file) == 0 && made;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        folder.write("forms/A/First.frm", kForm);
        fs::create_directories(folder.path() / "forms/B");
        const std::string broken = folder / "forms/B/Broken.frm";
        if (!c.makeFault(broken)) {
            std::printf("%s: this system cannot set the fault up, case skipped\n", c.name);
            continue;
        }
        // The walk takes the folders in the system's order; the first one read is listed first.
        const bool firstIsReadFirst =
            fs::directory_iterator(folder.path() / "forms")->path().filename() == "A";

        const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, c.expectedError + " (" + broken)) << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError;
        // The form and its label: the label's record waits for the next block start, which never comes.
        if (firstIsReadFirst) {
            EXPECT_EQ(readFile(folder / "out.txt"), "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n");
        }
    }
}

TEST(Faults, FormFileWithoutReadPermissionEndsTheRunNamingIt) {
    TemporaryFolder folder;
    openToEveryone(folder.path());
    const std::string form = folder.write("forms/Locked.frm", kForm);
    fs::permissions(form, fs::perms::none);
    fs::create_directories(folder.path() / "out");
    openToEveryone(folder.path() / "out");

    const auto run = runCliUnprivileged({"text", folder / "forms", "-o", folder / "out/out.txt"});
    if (!run)
        GTEST_SKIP() << "running as root without a way to run as another user: root reads any file";
    EXPECT_EQ(run->exitStatus, 1) << run->standardError;
    EXPECT_TRUE(contains(run->standardError, "Error 70: Permission denied (" + form + ")"))
        << run->standardError;
}

// A folder that does not exist, or is no folder, is an error: a script with a mistyped folder
// fails instead of passing with an empty listing, and the listing already there stays as it was.
TEST(Faults, MissingFolderIsError76AndLeavesTheOutputAsItWas) {
    struct Case {
        const char* name;
        const char* folder;
        // The output's earlier content; none for an output that does not exist yet.
        std::optional<std::string> earlier;
    };
    const Case cases[] = {
        {"missing folder, earlier output", "no such folder", "earlier records\r\n"},
        {"folder that is a file, earlier output", "a file", "earlier records\r\n"},
        {"missing folder, no output yet", "no such folder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        folder.write("a file", kForm);
        if (c.earlier)
            folder.write("out.txt", *c.earlier);
        const auto before = filesUnder(folder.path());
        const std::string typed = folder / c.folder;

        const auto run = runCli({"text", typed, "-o", folder / "out.txt"});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, "Error 76: Path not found (" + typed + ")\n"))
            << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError;
        EXPECT_EQ(filesUnder(folder.path()), before);
    }
}

// Output faults: the run ends before any form file is read, naming the output file and the reason.
TEST(Faults, OutputThatCannotBeWrittenEndsTheRunNamingIt) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    fs::create_directories(folder.path() / "a folder");
    ASSERT_EQ(mkfifo((folder / "unread").c_str(), 0644), 0);
    struct Case {
        std::string output;
        std::string expected;
    };
    const Case cases[] = {
        {folder / "missing/out.txt", "Error 76: Path not found (" + folder / "missing/out.txt" + ")"},
        {folder / "a folder", "Error 75: Path/File access error (" + folder / "a folder" + ")"},
        // Opened for writing as usual, a FIFO without a reader would hold the run for ever.
        {folder / "unread", "Error 75: Path/File access error: the output is a FIFO that nothing reads (" +
                                folder / "unread" + ")"},
        // Opening succeeds; the records reach the device when the buffer is flushed, at the close.
        {"/dev/full", "Error 61: Disk full (/dev/full)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const auto run = runCli({"text", folder / "forms", "-o", c.output});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, c.expected)) << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError;
    }
}

// An output that something reads, a FIFO or the standard output into a pipe, is written as any
// file.
TEST(Faults, OutputThatSomethingReadsIsWrittenAsAnyFile) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    const std::string records = "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n"
                                "1~Main~A~0~0~0~0~Table~Field~None~0~0\r\n";
    const std::string fifo = folder / "read.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The records fit into the FIFO's buffer, so the reader takes them after the run.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto intoFifo = runCli({"text", folder / "forms", "-o", fifo});
    std::string read(4096, '\0');
    const ssize_t count = ::read(reader, read.data(), read.size());
    close(reader);
    EXPECT_EQ(intoFifo.exitStatus, 0) << intoFifo.standardError;
    read.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    EXPECT_EQ(read, records);

    // The test reads the program's standard output through a pipe.
    const auto intoPipe = runCli({"text", folder / "forms", "-o", "/dev/stdout"});
    EXPECT_EQ(intoPipe.exitStatus, 0) << intoPipe.standardError;
    EXPECT_EQ(intoPipe.standardOutput, records);
}

// A link back to a folder above is not entered, so the walk ends and lists each form file once.
TEST(Faults, FolderLinkLoopEndsTheWalk) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    folder.write("forms/sub/Other.frm", "Begin VB.Form frmOther\r\nEnd\r\n");
    fs::create_directory_symlink("..", folder.path() / "forms/sub/up");
    fs::create_directory_symlink(folder.path() / "forms", folder.path() / "forms/sub/again");

    const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "...Finished - Control's processed: 3\n")) << run.standardError;
    EXPECT_EQ(lineCount(readFile(folder / "out.txt")), 3u);
}

// The 32,768th form file of a run has no slot: the folder listing it reports the overflow the way
// the walk reports its errors, counts nothing, and the run goes on with the files counted elsewhere;
// the listing is incomplete, so the exit status is 1.
TEST(Faults, The32768thFormFileIsReportedAndTheRunGoesOn) {
    TemporaryFolder folder;
    const fs::path many = folder.path() / "forms/many";
    const fs::path one = folder.path() / "forms/one";
    fs::create_directories(many);
    fs::create_directories(one);
    for (int i = 1; i <= 32767; ++i)
        folder.write("forms/many/F" + std::to_string(i) + ".frm",
                     "Begin VB.Form frm" + std::to_string(i) + "\r\nEnd\r\n");
    folder.write("forms/one/Last.frm", "Begin VB.Form frmLast\r\nEnd\r\n");
    // Whichever folder the system lists first keeps its files; the other one meets the overflow.
    const bool manyFirst = fs::directory_iterator(folder.path() / "forms")->path() == many;
    const int expected = manyFirst ? 32767 : 1;

    const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError.substr(0, 2000);
    const auto& err = run.standardError;
    const std::string message =
        "Error 6: Overflow In ListFiles (" + folder / (manyFirst ? "forms/one" : "forms/many") + ")\n";
    const auto first = err.find(message);
    EXPECT_NE(first, std::string::npos) << err.substr(0, 2000);
    EXPECT_EQ(err.find(message, first + 1), std::string::npos) << "one message for the one failing folder";
    EXPECT_TRUE(contains(err, "...Finished - Control's processed: " + std::to_string(expected) +
                                  " (incomplete: 1 folder not fully listed)\n"));
    EXPECT_EQ(lineCount(readFile(folder / "out.txt")), static_cast<std::size_t>(expected));
}

// The 32,768th block start of a form file overflows its 16-bit control count: error 6 at that
// line, with every record written before it kept.
TEST(Faults, FormWithMoreThan32767ControlsEndsWithOverflowKeepingTheRecords) {
    TemporaryFolder folder;
    const std::string path = folder.write("forms/Big.frm", zelnor::test::formOfLabels(32767));

    const auto run = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    // Line 1 opens the form, label i begins on line 2i: label 32,767 is the 32,768th block.
    EXPECT_TRUE(contains(run.standardError, "Error 6: Overflow (" + path + ", line 65534)"))
        << run.standardError;
    const std::string records = readFile(folder / "out.txt");
    EXPECT_EQ(lineCount(records), 32767u);
    EXPECT_TRUE(records.ends_with("32766~Big~L32766~0~0~0~0~Table~Field~None~0~0\r\n"));
}

// A worksheet has rows 1 to 32,767: the control that would need row 32,768 ends the run with
// error 6, and no workbook is saved.
TEST(Faults, WorksheetPastRow32767EndsWithOverflowAndSavesNothing) {
    TemporaryFolder folder;
    // The heading takes row 1, the form row 2: control i takes row i + 2.
    const std::string path = folder.write("Big.frm", zelnor::test::formFileOfLabels(32766));
    const std::string workbook = folder / "Big.xls";

    const auto run = runCli({"sheet", path, "-o", workbook});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "Error 6: Overflow")) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, path)) << run.standardError;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "nothing beside the form file, no workbook and no temporary file";
}

// A save that cannot write into the workbook's folder is error 1004 naming the reason, and the
// workbook already there keeps every byte.
TEST(Faults, WorkbookInReadOnlyFolderIsLeftByteForByte) {
    TemporaryFolder folder;
    openToEveryone(folder.path());
    const std::string form =
        folder.write("Main.frm", "VERSION 5.00\r\n" + kForm + "Attribute VB_Name = \"frmMain\"\r\n");
    fs::permissions(form, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const std::string name : {"Kept.xls", "Kept.xlsx"}) {
        SCOPED_TRACE(name);
        const fs::path locked = folder.path() / ("locked " + name);
        const std::string existing = folder.write(locked.filename().string() + "/" + name,
                                                  std::string("earlier workbook \0\x01 bytes", 26));
        // The file itself may be written by anyone: only the folder stands in the way.
        fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read |
                                      fs::perms::others_write);
        // Read and enter, but no write: the save can make no temporary file beside the workbook.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const auto run = runCliUnprivileged({"sheet", form, "-o", existing});
        fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
        if (!run)
            GTEST_SKIP()
                << "running as root without a way to run as another user: root writes into any folder";
        EXPECT_EQ(run->exitStatus, 1) << run->standardError;
        EXPECT_TRUE(contains(run->standardError, "Error 1004")) << run->standardError;
        EXPECT_TRUE(contains(run->standardError, "ermission denied")) << run->standardError;
        EXPECT_EQ(readFile(existing), std::string("earlier workbook \0\x01 bytes", 26));
        EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
    }
}

namespace {

std::vector<std::string> temporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".zelnor-"))
            names.push_back(entry.path().filename().string());
    return names;
}

const std::string kEarlierWorkbook("earlier workbook \0\x01 bytes", 26);

std::string writeForm(const TemporaryFolder& folder) {
    return folder.write("Main.frm", "VERSION 5.00\r\n" + kForm + "Attribute VB_Name = \"frmMain\"\r\n");
}

} // namespace

// What stands at the workbook's name is looked at before anything is written: a FIFO, a device,
// a socket or a folder is refused naming its kind and stays what it was; nothing hangs.
TEST(Faults, WorkbookTargetThatIsNoRegularFileIsRefusedNamingItsKind) {
    TemporaryFolder folder;
    const std::string form = writeForm(folder);
    struct Case {
        const char* kind;
        bool (*make)(const std::string& path);
        fs::file_type type;
    };
    const Case cases[] = {
        // Opened for writing, a FIFO without a reader would block the run.
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; },
         fs::file_type::fifo},
        // A null device of our own, so that a fault here never replaces the system's /dev/null.
        {"a character device",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         fs::file_type::character},
        {"a folder", [](const std::string& path) { return fs::create_directory(path); },
         fs::file_type::directory},
    };
    for (const auto& c : cases) {
        for (const std::string extension : {".xlsx", ".xls"}) {
            SCOPED_TRACE(std::string(c.kind) + extension);
            const std::string target = folder / (std::string(c.kind + 2) + extension);
            if (!c.make(target)) {
                std::printf("%s: cannot be made here (only root makes device nodes), case skipped\n", c.kind);
                continue;
            }
            const auto run = runCli({"sheet", form, "-o", target}, kSaveTimeLimit);
            EXPECT_EQ(run.exitStatus, 1) << run.standardError;
            EXPECT_TRUE(contains(run.standardError,
                                 "Error 1004: Unable to save the workbook: Path/File access error: "
                                 "the target is " +
                                     std::string(c.kind) + ", not a file (" + target + ")"))
                << run.standardError;
            EXPECT_EQ(fs::symlink_status(target).type(), c.type);
        }
    }
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
}

// The replacement goes where the name leads and keeps what the old file had.
TEST(Faults, WorkbookReplacementFollowsLinksKeepsTheModeAndTakesTheLongestName) {
    TemporaryFolder folder;
    const std::string form = writeForm(folder);
    for (const std::string extension : {".xlsx", ".xls"}) {
        SCOPED_TRACE(extension);
        const std::string real = folder.write("private/Book" + extension, kEarlierWorkbook);
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
        const std::string link = folder / ("Book" + extension);
        fs::create_symlink(real, link);
        const auto run = runCli({"sheet", form, "-o", link});
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_NE(readFile(real), kEarlierWorkbook);
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(temporaryFilesIn(folder.path() / "private"), std::vector<std::string>{});

        // The temporary name is short whatever the target's length.
        const std::string longest = folder / (std::string(255 - extension.size(), 'n') + extension);
        const auto longRun = runCli({"sheet", form, "-o", longest});
        EXPECT_EQ(longRun.exitStatus, 0) << longRun.standardError;
        EXPECT_TRUE(fs::is_regular_file(longest));
    }
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
}

// A workbook we may not write is not ours to replace, as a text file we may not write is not.
TEST(Faults, WorkbookWithoutWritePermissionIsError70AndStaysByteForByte) {
    TemporaryFolder folder;
    openToEveryone(folder.path());
    const std::string form = writeForm(folder);
    const std::string workbook = folder.write("Kept.xlsx", kEarlierWorkbook);
    fs::permissions(workbook, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto run = runCliUnprivileged({"sheet", form, "-o", workbook});
    if (!run)
        GTEST_SKIP() << "running as root without a way to run as another user: root writes any file";
    EXPECT_EQ(run->exitStatus, 1) << run->standardError;
    EXPECT_TRUE(contains(run->standardError, "Error 70: Permission denied (" + workbook + ")"))
        << run->standardError;
    EXPECT_EQ(readFile(workbook), kEarlierWorkbook);
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
}

namespace {

// A mount namespace that only this test process and its children see, so that what it mounts goes
// away with the process whatever way the test ends; the reason when there can be none.
std::optional<std::string> privateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount: ") + std::strerror(errno);
    return std::nullopt;
}

// A file system of its own, small enough to fill, mounted over a folder in a private mount
// namespace.
std::optional<std::string> mountSmallFileSystem(const fs::path& at, std::size_t bytes) {
    fs::create_directories(at);
    if (auto failure = privateMountNamespace())
        return failure;
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return std::nullopt;
}

// Fills the file system of `folder` to the last block, then frees `free` bytes again.
void fillLeaving(const fs::path& folder, std::size_t free) {
    const std::string fill = (folder / "fill").string();
    FILE* file = std::fopen(fill.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string block(4096, '\0');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
    const auto size = fs::file_size(fill);
    fs::resize_file(fill, size > free ? size - free : 0);
}

} // namespace

// A file mounted over a form's name shows in the folder's listing as the form it covers; an output
// mounted there is told from the forms all the same, before anything is written.
TEST(Faults, OutputMountedOverAFormNameEndsTheRunLeavingItAsItWas) {
    TemporaryFolder folder;
    const std::string form = folder.write("forms/sub/Main.frm", kForm);
    folder.write("forms/Other.frm", kForm);
    const std::string output = folder.write("out.txt", "earlier records\r\n");
    if (const auto failure = privateMountNamespace())
        GTEST_SKIP() << "no file can be mounted here (" << *failure << "): the mounted output is not tested";
    if (::mount(output.c_str(), form.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no file can be mounted here (bind mount: " << std::strerror(errno)
                     << "): the mounted output is not tested";
    const auto run = runCli({"text", folder / "forms", "-o", output});
    ::umount2(form.c_str(), MNT_DETACH);
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_TRUE(
        contains(run.standardError,
                 "Error 75: Path/File access error: the output is one of the form files (" + output + ")"))
        << run.standardError;
    EXPECT_FALSE(contains(run.standardError, "...Busy")) << "no form file is read";
    EXPECT_EQ(readFile(output), "earlier records\r\n");
    EXPECT_EQ(readFile(form), kForm);
}

// A save on a file system that fills up, at every stage of the save: libxlsxwriter's own temporary
// files go there too (not to a temporary folder elsewhere), and whatever fails, the run ends with
// error 1004 naming the reason, and the workbook already there keeps every byte. A full system
// temporary folder does not matter at all.
TEST(Faults, WorkbookOnAFullFileSystemIsError1004AndTheEarlierOneStaysByteForByte) {
    TemporaryFolder folder;
    const std::string form = folder.write("Big.frm", zelnor::test::formFileOfLabels(1500));
    const fs::path small = folder.path() / "small";
    constexpr std::size_t kSmallBytes = 1024 * 1024;
    if (const auto failure = mountSmallFileSystem(small, kSmallBytes))
        GTEST_SKIP() << "no small file system can be mounted here (" << *failure
                     << "): the save on a full file system is not tested";

    for (const std::string extension : {".xlsx", ".xls"}) {
        SCOPED_TRACE(extension);
        // The same save on a disk with room, for the size a whole workbook has.
        const std::string reference = folder / ("Reference" + extension);
        ASSERT_EQ(runCli({"sheet", form, "-o", reference}).exitStatus, 0);

        // With the system temporary folder full, the save still succeeds.
        fillLeaving(small, 0);
        const auto withFullTmp =
            runProgram("/usr/bin/env", {"TMPDIR=" + small.string(), ZELNOR_CLI_PATH, "sheet", form, "-o",
                                        folder / ("Beside" + extension)});
        EXPECT_EQ(withFullTmp.exitStatus, 0) << withFullTmp.standardError;
        EXPECT_NEAR(double(fs::file_size(folder / ("Beside" + extension))), double(fs::file_size(reference)),
                    64);

        int failed = 0;
        for (std::size_t free = 0; free < kSmallBytes; free += 48 * 1024) {
            SCOPED_TRACE(free);
            for (const auto& entry : fs::directory_iterator(small))
                fs::remove(entry.path());
            const std::string workbook = (small / ("Kept" + extension)).string();
            {
                FILE* file = std::fopen(workbook.c_str(), "wb");
                ASSERT_NE(file, nullptr);
                std::fwrite(kEarlierWorkbook.data(), 1, kEarlierWorkbook.size(), file);
                ASSERT_EQ(std::fclose(file), 0);
            }
            fillLeaving(small, free);
            const auto run = runCli({"sheet", form, "-o", workbook}, kSaveTimeLimit);
            if (run.exitStatus == 0) {
                // Room enough: a whole workbook, as large as the one saved with room to spare.
                EXPECT_TRUE(contains(run.standardError, "Done!\n"));
                EXPECT_NEAR(double(fs::file_size(workbook)), double(fs::file_size(reference)), 64);
            } else {
                ++failed;
                EXPECT_EQ(run.exitStatus, 1) << run.standardError;
                EXPECT_TRUE(contains(run.standardError, "Error 1004: Unable to save the workbook: "))
                    << run.standardError;
                EXPECT_TRUE(contains(run.standardError, "Disk full") ||
                            contains(run.standardError, "incomplete"))
                    << run.standardError;
                EXPECT_TRUE(contains(run.standardError, "(" + workbook + ")")) << run.standardError;
                EXPECT_FALSE(contains(run.standardError, "Done!")) << run.standardError;
                EXPECT_EQ(readFile(workbook), kEarlierWorkbook);
            }
            EXPECT_EQ(temporaryFilesIn(small), std::vector<std::string>{});
        }
        EXPECT_GT(failed, 0) << "the file system never filled up";
    }
}

namespace {

// Starts zelnor-cli with `arguments`, sends it `signalNumber` once a temporary file shows in
// `folder` (the save has begun), and returns how it ended: its exit status, or -1.
int interruptedSave(const std::vector<std::string>& arguments, const fs::path& folder, int signalNumber) {
    zelnor::test::StartedProgram program(ZELNOR_CLI_PATH, arguments);
    bool sent = false;
    for (int wait = 0; wait < 60 * 2000 && !sent; ++wait) {
        if (program.ended())
            return -1; // ended before its save began
        if (!temporaryFilesIn(folder).empty())
            sent = program.signal(signalNumber);
        else
            ::usleep(500);
    }
    if (!sent)
        return -1; // never began its save; the program is killed as it goes
    return program.wait();
}

} // namespace

// A run stopped during its save removes its temporary file and exits with 128 + the signal's
// number; the workbook already there stays as it was.
TEST(Faults, RunStoppedBySignalDuringTheSaveLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const std::string form = folder.write("Big.frm", zelnor::test::formFileOfLabels(30000));
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        for (const std::string extension : {".xlsx", ".xls"}) {
            SCOPED_TRACE(std::to_string(signalNumber) + extension);
            const std::string workbook = folder.write("out/Kept" + extension, kEarlierWorkbook);
            const int status =
                interruptedSave({"sheet", form, "-o", workbook}, folder.path() / "out", signalNumber);
            EXPECT_EQ(status, 128 + signalNumber);
            EXPECT_EQ(readFile(workbook), kEarlierWorkbook);
            EXPECT_EQ(temporaryFilesIn(folder.path() / "out"), std::vector<std::string>{});
        }
    }
}

// A text run stopped while it writes over a longer listing leaves whole records of its own and
// nothing of the earlier listing, which is cut off before the program ends.
TEST(Faults, TextRunStoppedBySignalLeavesNothingOfTheListingItReplaced) {
    TemporaryFolder folder;
    const std::string form = zelnor::test::formFileOfLabels(5000);
    for (int file = 0; file < 60; ++file)
        folder.write("forms/Form" + std::to_string(file) + ".frm", form);
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        // The earlier listing: NUL bytes, far longer than the new one, which holds none.
        const std::string output = folder / "out.txt";
        fs::remove(output);
        ASSERT_EQ(::truncate(folder.write("out.txt", "").c_str(), 256 << 20), 0);
        zelnor::test::StartedProgram program(ZELNOR_CLI_PATH,
                                             {"text", folder / "forms", "-o", output, "--jobs", "1"});
        bool sent = false;
        for (int wait = 0; wait < 60 * 2000 && !sent && !program.ended(); ++wait) {
            // Once records reach the file, the run is writing over the earlier listing.
            char start = '\0';
            if (std::FILE* file = std::fopen(output.c_str(), "rb")) {
                start = static_cast<char>(std::fgetc(file));
                std::fclose(file);
            }
            if (start != '\0')
                sent = program.signal(signalNumber);
            else
                ::usleep(500);
        }
        ASSERT_TRUE(sent) << "the run ended before it was stopped";
        EXPECT_EQ(program.wait(), 128 + signalNumber);
        const std::string left = readFile(output);
        EXPECT_LT(left.size(), std::size_t{256} << 20);
        EXPECT_EQ(left.find('\0'), std::string::npos);
        // Stopped just after its first write, the run may have had no whole record on record yet.
        EXPECT_TRUE(left.empty() || left.ends_with("\r\n")) << left.size();
    }
}

// An output that is one of the files the run would read ends the run before anything is written:
// error 75 naming the output, and every file left as it was (an output the run itself created and
// the walk then listed is removed again).
TEST(Faults, OutputThatIsAFormFileEndsTheRunLeavingEveryFileAsItWas) {
    struct Case {
        const char* name;
        bool sheet;
        // Sets the case up in `folder`; the form argument (a folder or a form file) and the output.
        std::pair<std::string, std::string> (*arrange)(const TemporaryFolder& folder);
    };
    const Case cases[] = {
        {"text output names a form", false,
         [](const TemporaryFolder& folder) {
             return std::pair{folder / "forms", folder / "forms/sub/Main.frm"};
         }},
        {"text output the walk would list once created", false,
         [](const TemporaryFolder& folder) {
             return std::pair{folder / "forms", folder / "forms/sub/New.frm"};
         }},
        {"text output a link to a form", false,
         [](const TemporaryFolder& folder) {
             fs::create_symlink("forms/sub/Main.frm", folder.path() / "out.txt");
             return std::pair{folder / "forms", folder / "out.txt"};
         }},
        {"text output a hard link of a form", false,
         [](const TemporaryFolder& folder) {
             fs::create_hard_link(folder.path() / "forms/sub/Main.frm", folder.path() / "out.txt");
             return std::pair{folder / "forms", folder / "out.txt"};
         }},
        {"text output that a form link leads to", false,
         [](const TemporaryFolder& folder) {
             folder.write("out.txt", "earlier records\r\n");
             fs::create_symlink("../../out.txt", folder.path() / "forms/sub/Linked.frm");
             return std::pair{folder / "forms", folder / "out.txt"};
         }},
        {"sheet output names the form", true,
         [](const TemporaryFolder& folder) {
             return std::pair{folder / "forms/sub/Main.frm", folder / "forms/sub/Main.frm"};
         }},
        {"sheet output a link to the form", true,
         [](const TemporaryFolder& folder) {
             fs::create_symlink("forms/sub/Main.frm", folder.path() / "out.xls");
             return std::pair{folder / "forms/sub/Main.frm", folder / "out.xls"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        folder.write("forms/sub/Main.frm",
                     "VERSION 5.00\r\n" + kForm + "Attribute VB_Name = \"frmMain\"\r\n");
        const auto [input, output] = c.arrange(folder);
        const auto before = filesUnder(folder.path());

        const auto run = runCli({c.sheet ? "sheet" : "text", input, "-o", output});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError,
                             "Error 75: Path/File access error: the output is one of the form files (" +
                                 output + ")"))
            << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Busy")) << "no form file is read";
        EXPECT_EQ(filesUnder(folder.path()), before);
    }
}

// A second run writing the output of a run under way ends at once with error 70 and writes
// nothing: the first run holds an exclusive lock on its output while it writes.
TEST(Faults, OutputInUseByAnotherRunEndsTheRunWritingNothing) {
    TemporaryFolder folder;
    folder.write("forms/Main.frm", kForm);
    const std::string output = folder.write("out.txt", "records of the other run\r\n");
    const int other = open(output.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const auto before = filesUnder(folder.path());

    const auto run = runCli({"text", folder / "forms", "-o", output});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_TRUE(contains(run.standardError,
                         "Error 70: Permission denied: the output is in use by another run (" + output + ")"))
        << run.standardError;
    EXPECT_EQ(filesUnder(folder.path()), before);

    // Once the other run has closed its output, a run takes it.
    close(other);
    const auto next = runCli({"text", folder / "forms", "-o", output});
    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    EXPECT_EQ(lineCount(readFile(output)), 2u);
}

// Only regular files, and links to them, are form files: the walk passes over a FIFO, a link to an
// endless device and a socket named .frm instead of waiting or reading forever, and a sheet run
// given one names its kind.
TEST(Faults, SpecialFilesNamedFrmAreNoFormFiles) {
    struct Case {
        const char* name;
        // Makes `path` the special file; false when this system cannot.
        bool (*make)(const std::string& path);
        const char* kind;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }, "a FIFO"},
        {"link to /dev/urandom",
         [](const std::string& path) { return symlink("/dev/urandom", path.c_str()) == 0; },
         "a character device"},
        {"link to /dev/zero", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
         "a character device"},
        {"socket", [](const std::string& path) { return mknod(path.c_str(), S_IFSOCK | 0644, 0) == 0; },
         "a socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string good = folder.write("forms/Good.frm", kForm);
        const std::string special = folder / "forms/Special.frm";
        ASSERT_TRUE(c.make(special));

        const auto text = runCli({"text", folder / "forms", "-o", folder / "out.txt"});
        EXPECT_EQ(text.exitStatus, 0) << text.standardError;
        EXPECT_TRUE(contains(text.standardError, "...Finished - Control's processed: 2\n"))
            << text.standardError;
        EXPECT_FALSE(contains(text.standardError, special)) << text.standardError;
        EXPECT_EQ(lineCount(readFile(folder / "out.txt")), 2u);

        const auto sheet = runCli({"sheet", special, "-o", folder / "out.xls"});
        EXPECT_EQ(sheet.exitStatus, 1) << sheet.standardError;
        EXPECT_TRUE(
            contains(sheet.standardError, std::string("Error 75: Path/File access error: the form file is ") +
                                              c.kind + ", not a regular file (" + special + ")"))
            << sheet.standardError;
        EXPECT_FALSE(fs::exists(folder / "out.xls"));
    }
}

// A file-size limit in force, with its signal at the default action that kills a program: Zelnor
// ignores the signal, so the write that passes the limit fails and is reported naming the limit.
// A listing is cut back to its last whole record; a save leaves the workbook there as it was.
TEST(Faults, FileSizeLimitEndsTheRunNamingItAndKeepsWholeRecords) {
    constexpr std::size_t kLimit = 100000;
    struct Case {
        const char* output;
        std::string expected;
    };
    const Case cases[] = {
        {"out.txt", "Error 61: Disk full: the file-size limit was reached ("},
        {"out.xls", "Error 1004: Unable to save the workbook: Disk full: the file-size limit was reached ("},
        // libxlsxwriter does not say why a write failed; the read-back finds the workbook short.
        {"out.xlsx",
         "Error 1004: Unable to save the workbook: the workbook written is incomplete, as when the "
         "file-size limit (" +
             std::to_string(kLimit) + " bytes) is reached: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        TemporaryFolder folder;
        const std::string form = folder.write("forms/Big.frm", zelnor::test::formFileOfLabels(4000));
        const std::string output = folder / c.output;
        const bool text = std::string_view(c.output).ends_with(".txt");
        if (!text)
            folder.write(c.output, kEarlierWorkbook);
        const auto before = filesUnder(folder.path());
        // env resets the signal the test runner may ignore; prlimit sets the limit for the run alone.
        std::vector<std::string> command{"--default-signal=XFSZ", "/usr/bin/prlimit",
                                         "--fsize=" + std::to_string(kLimit), "/usr/bin/timeout"};
        const auto limited =
            withinTimeLimit(text ? std::vector<std::string>{"text", folder / "forms", "-o", output}
                                 : std::vector<std::string>{"sheet", form, "-o", output},
                            kSaveTimeLimit);
        command.insert(command.end(), limited.begin(), limited.end());

        const auto run = runProgram("/usr/bin/env", command);
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, c.expected)) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, "(" + output + ")")) << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "Done!")) << run.standardError;
        if (text) {
            const std::string records = readFile(output);
            EXPECT_GT(records.size(), kLimit - 100);
            EXPECT_LE(records.size(), kLimit);
            EXPECT_TRUE(records.ends_with("~Table~Field~None~0~0\r\n"))
                << records.substr(records.size() - 100);
            EXPECT_EQ(lineCount(records),
                      static_cast<std::size_t>(std::count(records.begin(), records.end(), '~')) / 11);
        } else {
            EXPECT_EQ(filesUnder(folder.path()), before);
        }
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
    }
}

// A folder that cannot be read is reported, naming it, and the run goes on with what it could
// list; its exit status says that the listing is incomplete.
TEST(Faults, FolderThatCannotBeReadIsReportedAndTheRunGoesOn) {
    TemporaryFolder folder;
    openToEveryone(folder.path());
    folder.write("forms/A/First.frm", kForm);
    folder.write("forms/Locked/Hidden.frm", kForm);
    for (const char* name : {"forms", "forms/A"})
        openToEveryone(folder.path() / name);
    fs::permissions(folder.path() / "forms/Locked", fs::perms::owner_exec | fs::perms::others_exec);
    const std::string output = folder / "out.txt";

    const auto run = runCliUnprivileged({"text", folder / "forms", "-o", output});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, 1) << run->standardError;
    EXPECT_TRUE(contains(run->standardError,
                         "Error 70: Permission denied In ListFiles (" + folder / "forms/Locked" + ")\n"))
        << run->standardError;
    EXPECT_TRUE(contains(run->standardError,
                         "...Finished - Control's processed: 2 (incomplete: 1 folder not fully listed)\n"))
        << run->standardError;
    EXPECT_EQ(lineCount(readFile(output)), 2u);
}

namespace {

// Makes `levels` nested folders of the name `name` under `top`, each opened relative to the one
// above, since the path soon grows past what the system takes in one call; a form file "Fn.frm" in
// the folder of every level n that `plant` says.
void makeDeepTree(const fs::path& top, int levels, const std::string& name, bool (*plant)(int level)) {
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int level = 1; level <= levels; ++level) {
        ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
        const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        if (plant(level)) {
            const std::string form = "Begin VB.Form frmF" + std::to_string(level) + "\r\nEnd\r\n";
            const int file =
                openat(folder, ("F" + std::to_string(level) + ".frm").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            ASSERT_EQ(write(file, form.data(), form.size()), static_cast<ssize_t>(form.size()));
            close(file);
        }
    }
    close(folder);
}

// A tree too deep for the test folder's own removal, which goes by whole paths.
struct DeepTree {
    fs::path top;
    ~DeepTree() { runProgram("/bin/rm", {"-rf", top.string()}); }
};

} // namespace

// The walk opens each folder relative to the one above it and keeps only a few open: neither a path
// longer than the system takes in one call nor a tree deeper than the open-file limit hides a form.
TEST(Faults, DeepTreesAreWalkedWhole) {
    struct Case {
        const char* name;
        int levels;
        std::string folderName;
        bool (*plant)(int level);
        int forms;
        std::vector<std::string> limit;
    };
    const Case cases[] = {
        {"2,000 levels, paths past 4,096 bytes",
         2000,
         "level",
         [](int level) { return level % 250 == 0; },
         8,
         {}},
        {"1,100 levels under 1,024 open files",
         1100,
         "d",
         [](int level) { return level % 100 == 0; },
         11,
         {"--nofile=1024"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        DeepTree tree{folder.path() / "forms"};
        fs::create_directories(tree.top);
        makeDeepTree(tree.top, c.levels, c.folderName, c.plant);
        std::vector<std::string> command = c.limit;
        command.push_back("/usr/bin/timeout");
        const auto limited = withinTimeLimit({"text", tree.top.string(), "-o", folder / "out.txt"});
        command.insert(command.end(), limited.begin(), limited.end());

        const auto run = runProgram("/usr/bin/prlimit", command);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError.substr(0, 1000);
        EXPECT_TRUE(contains(run.standardError,
                             "...Finished - Control's processed: " + std::to_string(c.forms) + "\n"))
            << run.standardError.substr(0, 1000);
        EXPECT_EQ(lineCount(readFile(folder / "out.txt")), static_cast<std::size_t>(c.forms));
    }
}

// A width the run cannot use names its column and the text, and no workbook is written.
TEST(Faults, WidthThatIsNoNumberNamesTheColumnAndTheValue) {
    TemporaryFolder folder;
    const std::string form = writeForm(folder);
    struct Case {
        std::string widths;
        std::string message;
    };
    const Case cases[] = {
        {"1,2,3,4,5,abc", "Error 1004: Unable to set the ColumnWidth property of column 6 to \"abc\""},
        {"10,-1,3,4,5,6", "Error 1004: Unable to set the ColumnWidth property of column 2 to \"-1\""},
        {"10,17,31,28,,28", "Error 1004: Unable to set the ColumnWidth property of column 5 to \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widths);
        const std::string workbook = folder / "Widths.xls";
        const auto run = runCli({"sheet", form, "-o", workbook, "--widths", c.widths});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError, c.message)) << run.standardError;
        EXPECT_FALSE(fs::exists(workbook));
    }
}

namespace {

struct MeasuredRun {
    int exitStatus = -1;
    std::string standardError;
    // The peak of the program's resident memory, in bytes.
    std::size_t peakMemory = 0;
};

MeasuredRun runCliMeasured(const std::vector<std::string>& arguments, const fs::path& errors) {
    std::vector<std::string> strings{ZELNOR_CLI_PATH};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 1);
        ::dup2(error, 2);
        ::alarm(120); // a run that hangs ends instead of stalling the test
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    MeasuredRun run;
    if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    run.peakMemory = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    run.standardError = readFile(errors.string());
    return run;
}

} // namespace

// One form line as long as the whole file, without a line end: the run holds the line as read,
// its decoded characters and at most one copy of them (the cell text it is refused as), and the
// status line shows only its beginning.
TEST(Faults, FormLineOfManyMegabytesIsHeldOnceAndItsStatusIsCut) {
    TemporaryFolder folder;
    constexpr std::size_t kLineBytes = 64 * 1024 * 1024;
    const std::string tiny = writeForm(folder);
    struct Case {
        const char* name;
        std::string head;
    };
    const Case cases[] = {
        {"control name", "VERSION 5.00\r\nBegin VB.Form "},
        {"caption", "VERSION 5.00\r\nBegin VB.Form frmMain\r\n   Caption = \""},
    };
    const MeasuredRun small =
        runCliMeasured({"sheet", tiny, "-o", folder / "Small.xls"}, folder.path() / "small.txt");
    ASSERT_EQ(small.exitStatus, 0) << small.standardError;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string form = folder.write("Long.frm", c.head + std::string(kLineBytes, 'x'));
        const std::size_t fileSize = fs::file_size(form);
        const MeasuredRun run =
            runCliMeasured({"sheet", form, "-o", folder / "Long.xls"}, folder.path() / "err.txt");
        EXPECT_EQ(run.exitStatus, 1) << run.standardError.substr(0, 1000);
        EXPECT_TRUE(contains(run.standardError, "Error 1004: A cell holds at most 32767 characters (" + form))
            << run.standardError.substr(0, 1000);
        EXPECT_LT(run.standardError.size(), 2000u) << "the line is echoed";
        const std::string shown = std::string(299, 'x') + "\u2026\n";
        EXPECT_TRUE(contains(run.standardError, shown)) << run.standardError.substr(0, 1000);
#if defined(__SANITIZE_ADDRESS__)
        std::printf("%s: peak memory %zu MB for a %zu MB file, not checked under the address sanitizer\n",
                    c.name, run.peakMemory >> 20, fileSize >> 20);
#else
        // The bytes as read (1), their characters in UTF-16 (2) and one copy of those (2).
        std::printf("%s: peak memory %zu MB for a %zu MB file\n", c.name, run.peakMemory >> 20,
                    fileSize >> 20);
        EXPECT_LE(run.peakMemory, small.peakMemory + fileSize * 11 / 2)
            << "peak " << (run.peakMemory >> 20) << " MB for a " << (fileSize >> 20) << " MB line";
#endif
    }
}

namespace {

// A form whose label caption is longer than libxlsxwriter takes, so that an .xlsx save rewrites
// its worksheet part after libxlsxwriter has written the file.
std::string formFileWithALongCaption() {
    // Each "&" is five characters once escaped: within a cell's limit, past libxlsxwriter's.
    std::string form = zelnor::test::formFileOfLabels(20000);
    const std::string firstLabel = "Begin VB.Label L1\r\n";
    form.insert(form.find(firstLabel) + firstLabel.size(),
                "      Caption = \"" + std::string(30000, '&') + "\"\r\n");
    return form;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The control characters in `bytes` that a terminal would act on, other than the line ends and
// the progress line's own carriage returns and erasing: none may come from a name.
std::string controlsActedOn(std::string bytes) {
    for (std::size_t erase; (erase = bytes.find("\x1b[K")) != std::string::npos;)
        bytes.erase(erase, 3);
    std::string controls;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const bool c1 = byte == 0xC2 && at + 1 < bytes.size() &&
                        static_cast<unsigned char>(bytes[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F || c1 ||
            bytes.compare(at, 3, "\u2028") == 0)
            controls += std::to_string(byte) + " at " + std::to_string(at) + "; ";
    }
    return controls;
}

// The save's private folders under `shared` as they stand now.
std::vector<fs::path> privateFoldersIn(const fs::path& shared) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator entry(shared, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with(".zelnor-"))
            folders.push_back(entry->path());
    return folders;
}

// Until `stop` appears, links `victim` where the save's temporary files go in each private folder
// under `shared`, and renames a private folder away to put one of its own, holding the same links,
// in its place. The first folder renamed keeps the name it was given, so later renames find it
// taken and fail.
void redirectSavesUntil(const fs::path& stop, const fs::path& shared, const fs::path& victim) {
    const fs::path moved = shared / ("moved-" + std::to_string(::getpid()));
    // Each link fails where the name is taken or the folder is not the other user's to write.
    const auto linkVictimInto = [&](const fs::path& folder) {
        ::symlink(victim.c_str(), (folder / "workbook").c_str());
        ::symlink(victim.c_str(), (folder / "copy").c_str());
    };
    struct stat info {};
    while (::lstat(stop.c_str(), &info) != 0) {
        for (const auto& folder : privateFoldersIn(shared)) {
            if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                continue;
            linkVictimInto(folder);
            if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) == 0 &&
                ::mkdir(folder.c_str(), 0755) == 0)
                linkVictimInto(folder);
        }
    }
}

// A child of the test process that acts as another user (`user`, `group`, no supplementary groups)
// against the saves under `shared` until `stop` appears. One still running when the object goes is
// killed and waited for.
class OtherUsersAttack {
public:
    OtherUsersAttack(uid_t user, gid_t group, const fs::path& stop, const fs::path& shared,
                     const fs::path& victim) {
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
        if (m_pid > 0)
            return;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0)
            ::_exit(126);
        try {
            redirectSavesUntil(stop, shared, victim);
        } catch (...) {
            ::_exit(125);
        }
        ::_exit(0);
    }
    ~OtherUsersAttack() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    OtherUsersAttack(const OtherUsersAttack&) = delete;
    OtherUsersAttack& operator=(const OtherUsersAttack&) = delete;

    // Waits for its end: its exit status (0 once it saw `stop`, 126 when it could not become the
    // other user), or -1 when a signal ended it.
    int wait() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0) {
            if (errno != EINTR)
                throw std::runtime_error(std::string("cannot wait for the other user: ") +
                                         std::strerror(errno));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

} // namespace

// Another user who may write the workbook's folder (no sticky bit) tries, over and over during the
// save, to put a link to a file of the saving user's where the save's temporary file is: in the
// private folder, and by renaming the private folder away and putting one of theirs in its place.
// The linked file stays byte for byte, the workbook lands at its name or the save fails cleanly,
// and the saving user leaves nothing of theirs behind.
TEST(Faults, AnotherUserCannotRedirectASave) {
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    if (::geteuid() != 0 || nobody == nullptr || nogroup == nullptr)
        GTEST_SKIP() << "needs root and the user nobody to act as another user";
    const uid_t otherUser = nobody->pw_uid;
    const gid_t otherGroup = nogroup->gr_gid;
    struct Case {
        const char* name;
        std::string extension;
        std::string form;
    };
    const Case cases[] = {
        {".xls", ".xls", zelnor::test::formFileOfLabels(20000)},
        {".xlsx", ".xlsx", zelnor::test::formFileOfLabels(20000)},
        {".xlsx with its worksheet rewritten", ".xlsx", formFileWithALongCaption()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string form = folder.write("Big.frm", c.form);
        const std::string secret("root's own bytes \0\x02", 19);
        const std::string victim = folder.write("private/secret", secret);
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories(folder.path() / "shared");
        openToEveryone(folder.path());
        openToEveryone(folder.path() / "shared");
        const std::string shared = folder / "shared";
        const std::string workbook = shared + "/report" + c.extension;
        OtherUsersAttack attack(otherUser, otherGroup, folder / "stop", shared, victim);

        const auto run = runCli({"sheet", form, "-o", workbook}, kSaveTimeLimit);
        folder.write("stop", "");
        EXPECT_EQ(attack.wait(), 0) << "the other user's process failed";

        EXPECT_EQ(readFile(victim), secret);
        if (run.exitStatus == 0) {
            EXPECT_FALSE(fs::is_symlink(workbook));
            const std::string bytes = readFile(workbook);
            EXPECT_TRUE(bytes.starts_with(c.extension == ".xls" ? "\xD0\xCF\x11\xE0" : "PK\x03\x04"));
        } else {
            EXPECT_EQ(run.exitStatus, 1) << run.standardError;
            EXPECT_TRUE(contains(run.standardError, "Error 1004: Unable to save the workbook: "))
                << run.standardError;
            EXPECT_FALSE(fs::exists(workbook));
        }
        // What is left of the saving user's making: nothing but the workbook. The other user's own
        // folders and links, and a private folder of ours that they renamed away (emptied), are theirs.
        for (const auto& entry : fs::recursive_directory_iterator(shared)) {
            struct stat info {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            if (entry.path() == workbook)
                continue;
            const bool oursEmptied = S_ISDIR(info.st_mode) && fs::is_empty(entry.path());
            EXPECT_TRUE(info.st_uid != 0 || oursEmptied) << entry.path();
        }
    }
}

// A sheet save onto a text output that a text run is writing ends with error 70 and leaves the
// listing as it is: the save takes the same lock on the file as the text run.
TEST(Faults, SheetSaveOntoAnOutputInUseIsError70AndLeavesItByteForByte) {
    for (const std::string extension : {".xls", ".xlsx"}) {
        SCOPED_TRACE(extension);
        TemporaryFolder folder;
        const std::string form = writeForm(folder);
        const std::string output = folder.write("busy" + extension, "records of the other run\r\n");
        const int other = ::open(output.c_str(), O_WRONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        const auto before = filesUnder(folder.path());

        const auto run = runCli({"sheet", form, "-o", output}, kSaveTimeLimit);
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(
            contains(run.standardError,
                     "Error 70: Permission denied: the output is in use by another run (" + output + ")"))
            << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "Done!")) << run.standardError;
        EXPECT_EQ(filesUnder(folder.path()), before);
        ::close(other);
    }
}

// A file name or a caption holding control characters is shown escaped wherever zelnor-cli shows
// it, on a terminal or off it, so that it neither writes lines of its own on stderr nor commands
// the terminal; the records keep its bytes as they are.
TEST(Faults, ControlCharactersOfNamesAndCaptionsAreShownEscapedAndListedAsTheyAre) {
    using Lines = std::vector<std::string>;
    for (const auto& c : zelnor::test::controlCharacterNames()) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const std::string form =
            folder.write("forms/" + c.name + ".frm", zelnor::test::kFormWithControlCharacters);
        const std::string shownForm = folder / ("forms/" + c.shown + ".frm");
        const std::string output = folder / "out.txt";

        const auto text = runCli({"text", folder / "forms", "-o", output});
        EXPECT_EQ(text.exitStatus, 0) << text.standardError;
        EXPECT_EQ(linesOf(text.standardError),
                  (Lines{"...Busy: " + shownForm, "...Finished - Control's processed: 2"}));
        EXPECT_EQ(readFile(output), std::string("0~Main~frmMain~0~0~0~0~Table~Field~") +
                                        zelnor::test::kCaptionWithControlCharacters +
                                        "~0~0\r\n1~Main~A~0~0~0~0~Table~Field~None~0~0\r\n");

        // The code page decided for the form names it; the caption is a status of its own.
        const auto sheet = runCli({"sheet", form, "-o", folder / "out.xls"}, kSaveTimeLimit);
        EXPECT_EQ(sheet.exitStatus, 0) << sheet.standardError;
        const Lines lines = linesOf(sheet.standardError);
        ASSERT_EQ(lines.size(), 7u) << sheet.standardError;
        EXPECT_TRUE(lines[0].starts_with(shownForm + ": ")) << lines[0];
        EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
                  (Lines{"frmMain..done", std::string(zelnor::test::kShownCaption) + "..done", "A..done",
                         "...Saving: " + folder / "out.xls", "...Finished", "Done!"}));

        const std::string gone = folder / ("forms/" + c.name + "-gone.frm");
        const auto missing = runCli({"sheet", gone, "-o", folder / "gone.xls"});
        EXPECT_EQ(missing.exitStatus, 1) << missing.standardError;
        EXPECT_EQ(linesOf(missing.standardError),
                  (Lines{"...Stopped by an error",
                         "Error 53: File not found (" + folder / ("forms/" + c.shown + "-gone.frm") + ")"}));

        // A usage error quotes the argument it did not expect.
        const auto usage = runCli({"text", folder / "forms", c.name, "-o", output});
        EXPECT_EQ(usage.exitStatus, 2) << usage.standardError;
        EXPECT_TRUE(contains(usage.standardError, "\"" + c.shown + "\" is one argument too many"))
            << usage.standardError;
        EXPECT_EQ(controlsActedOn(usage.standardError), "");

        // On a terminal the names reach the progress line and the code page's line.
        for (const auto& arguments : {std::vector<std::string>{"text", folder / "forms", "-o", output},
                                      std::vector<std::string>{"sheet", form, "-o", folder / "out.xls"}}) {
            SCOPED_TRACE(arguments[0] + " on a terminal");
            const auto shown = runProgramOnTerminal(ZELNOR_CLI_PATH, arguments, 400);
            EXPECT_EQ(shown.exitStatus, 0) << shown.standardError;
            EXPECT_EQ(controlsActedOn(shown.standardError), "") << shown.standardError;
            EXPECT_TRUE(contains(shown.standardError, c.shown)) << shown.standardError;
            const Lines screen = terminalScreen(shown.standardError);
            ASSERT_GE(screen.size(), 2u) << shown.standardError;
            EXPECT_EQ(screen.back(), "");
            EXPECT_EQ(screen[screen.size() - 2],
                      arguments[0] == "text" ? "...Finished - Control's processed: 2" : "Done!");
        }
    }
}

namespace {

const std::string kSecret = "SECRET-BYTES-OF-ANOTHER-FILE";

// A .frx file's bytes holding `text` at offset 0, after a 32-bit count.
std::string frxHolding(const std::string& text) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
    return bytes + text;
}

// A form whose labels take their captions from the $-references `names` (each at offset 0).
std::string formReferringTo(const std::vector<std::string>& names) {
    std::string form = "VERSION 5.00\r\nBegin VB.Form frmAbout\r\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        form += "   Begin VB.Label L" + std::to_string(i) + "\r\n      Caption         =   $\"" + names[i] +
                "\":0000\r\n   End\r\n";
    return form + "End\r\nAttribute VB_Name = \"frmAbout\"\r\n";
}

// Whether a file's bytes hold `text` (ASCII) as one byte a character or as UTF-16LE, as a workbook
// may store it.
bool holdsText(const std::string& bytes, const std::string& text) {
    std::string wide;
    for (const char c : text)
        wide += std::string{c, '\0'};
    return contains(bytes, text) || contains(bytes, wide);
}

} // namespace

// Under --frx only a file of the form's own folder is read, and only a regular one: a link is
// followed into the listed tree (text) or the form's folder (sheet) and no further. Each refusal is
// a warning naming the reason, the reference stays as written and no byte of the refused file
// reaches the output; nothing hangs, and the inputs stay as they were.
TEST(Faults, FrxFilesAreReadOnlyWhereTheyBelong) {
    struct Case {
        const char* name;
        std::string reference;
        // Sets the case up in `folder`, where forms/sub/About.frm is the form.
        void (*arrange)(const TemporaryFolder& folder);
        const char* textReason;  // nothing when the text run resolves the reference
        const char* sheetReason; // the same for the sheet run
    };
    const Case cases[] = {
        {"a link inside the form's folder", "About.frx",
         [](const TemporaryFolder& folder) {
             folder.write("forms/sub/real/texts.bin", frxHolding("Resolved text"));
             fs::create_symlink("real/texts.bin", folder.path() / "forms/sub/About.frx");
         },
         nullptr, nullptr},
        {"a link up into the listed folder", "About.frx",
         [](const TemporaryFolder& folder) {
             folder.write("forms/shared.bin", frxHolding("Resolved text"));
             fs::create_symlink(folder.path() / "forms/shared.bin", folder.path() / "forms/sub/About.frx");
         },
         nullptr, "it is a link out of the folder"},
        {"a link out of the folder", "About.frx",
         [](const TemporaryFolder& folder) {
             fs::create_symlink("../../outside/secret.bin", folder.path() / "forms/sub/About.frx");
         },
         "it is a link out of the folder", "it is a link out of the folder"},
        {"a link through a link out of the folder", "About.frx",
         [](const TemporaryFolder& folder) {
             fs::create_symlink(folder.path() / "outside", folder.path() / "forms/sub/away");
             fs::create_symlink("away/secret.bin", folder.path() / "forms/sub/About.frx");
         },
         "it is a link out of the folder", "it is a link out of the folder"},
        {"a NUL in the name", std::string("secret\0.frx", 11),
         [](const TemporaryFolder& folder) {
             fs::copy_file(folder.path() / "outside/secret.bin", folder.path() / "forms/sub/secret");
         },
         "its name holds a NUL", "its name holds a NUL"},
        {"a slash in the name", "../../outside/secret.frx", [](const TemporaryFolder&) {},
         "its name holds a path separator", "its name holds a path separator"},
        {"a backslash in the name", "..\\secret.frx", [](const TemporaryFolder&) {},
         "its name holds a path separator", "its name holds a path separator"},
        {"two dots in the name", "..frx",
         [](const TemporaryFolder& folder) {
             fs::copy_file(folder.path() / "outside/secret.bin", folder.path() / "forms/sub/..frx");
         },
         "its name holds \"..\"", "its name holds \"..\""},
        // Opened for reading, a FIFO without a writer would block the run.
        {"a FIFO", "About.frx",
         [](const TemporaryFolder& folder) {
             ASSERT_EQ(::mkfifo((folder / "forms/sub/About.frx").c_str(), 0644), 0);
         },
         "it is a FIFO", "it is a FIFO"},
        {"a file past 64 MB", "About.frx",
         [](const TemporaryFolder& folder) {
             const std::string frx = folder.write("forms/sub/About.frx", frxHolding(kSecret));
             fs::resize_file(frx, 65 * 1024 * 1024);
         },
         "it is larger than 64 MB", "it is larger than 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string form = folder.write("forms/sub/About.frm", formReferringTo({c.reference}));
        folder.write("outside/secret.bin", frxHolding(kSecret));
        fs::create_directories(folder.path() / "out");
        c.arrange(folder);
        const auto before = filesUnder(folder.path() / "forms");

        const auto text = runCli({"text", folder / "forms", "-o", folder / "out/out.txt", "--frx"});
        const auto sheet = runCli({"sheet", form, "-o", folder / "out/out.xls", "--frx"});
        for (const auto& [run, output, reason] :
             {std::tuple{&text, folder / "out/out.txt", c.textReason},
              std::tuple{&sheet, folder / "out/out.xls", c.sheetReason}}) {
            SCOPED_TRACE(output);
            EXPECT_EQ(run->exitStatus, 0) << run->standardError;
            const std::string written = readFile(output);
            EXPECT_FALSE(holdsText(written, kSecret));
            EXPECT_FALSE(contains(run->standardError, kSecret)) << run->standardError;
            if (reason) {
                EXPECT_TRUE(
                    contains(run->standardError, "Warning: " + form + ": the text at offset 0000 of "))
                    << run->standardError;
                EXPECT_TRUE(contains(run->standardError, std::string(" cannot be read (") + reason +
                                                             "); the reference is kept\n"))
                    << run->standardError;
                EXPECT_FALSE(holdsText(written, "Resolved text"));
            } else {
                EXPECT_FALSE(contains(run->standardError, "Warning")) << run->standardError;
                EXPECT_TRUE(holdsText(written, "Resolved text"));
            }
        }
        EXPECT_EQ(filesUnder(folder.path() / "forms"), before);
    }
}

// A form deeper than 4,096 bytes of path finds its .frx file all the same, in both runs.
TEST(Faults, FrxFileOfAFormDeeperThanAPathTakesIsRead) {
    TemporaryFolder folder;
    DeepTree tree{folder.path() / "forms"};
    fs::create_directories(tree.top);
    const std::string level(100, 'l');
    makeDeepTree(tree.top, 50, level, [](int level) { return level == 50; });
    std::string deepest = tree.top.string();
    for (int i = 0; i < 50; ++i)
        deepest += "/" + level;
    ASSERT_GT(deepest.size(), 4096u);
    // The tree's own form names no .frx file; one that does is written beside it.
    {
        const int top = ::open(tree.top.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(top, 0);
        int at = top;
        for (int i = 0; i < 50; ++i) {
            const int next = ::openat(at, level.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(at);
            ASSERT_GE(next, 0);
            at = next;
        }
        for (const auto& [name, bytes] : {std::pair{std::string("About.frm"), formReferringTo({"About.frx"})},
                                          std::pair{std::string("About.frx"), frxHolding("Deep text")}}) {
            const int file = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(file);
        }
        ::close(at);
    }
    const auto text = runCli({"text", tree.top.string(), "-o", folder / "out.txt", "--frx"});
    EXPECT_EQ(text.exitStatus, 0) << text.standardError.substr(0, 1000);
    EXPECT_FALSE(contains(text.standardError, "Warning")) << text.standardError.substr(0, 1000);
    EXPECT_TRUE(contains(readFile(folder / "out.txt"), "~Deep text~"));

    const auto sheet = runCli({"sheet", deepest + "/About.frm", "-o", folder / "out.xls", "--frx"});
    EXPECT_EQ(sheet.exitStatus, 0) << sheet.standardError.substr(0, 1000);
    EXPECT_FALSE(contains(sheet.standardError, "Warning")) << sheet.standardError.substr(0, 1000);
    EXPECT_TRUE(holdsText(readFile(folder / "out.xls"), "Deep text"));
}

// Twenty names that all lead to one large .frx file: the file is read once and shared, so the run
// holds it once, not once a name.
TEST(Faults, ManyNamesOfOneLargeFrxFileAreHeldOnce) {
    TemporaryFolder folder;
    constexpr std::size_t kFrxBytes = 60 * 1024 * 1024;
    constexpr int kNames = 20;
    const std::string big = folder.write("forms/Big.frx", frxHolding("Shared text"));
    fs::resize_file(big, kFrxBytes);
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) {
        names.push_back("N" + std::to_string(i) + ".frx");
        fs::create_symlink("Big.frx", folder.path() / "forms" / names.back());
    }
    folder.write("forms/About.frm", formReferringTo(names));
    folder.write("small/About.frm", formReferringTo({}));

    const MeasuredRun small =
        runCliMeasured({"text", folder / "small", "-o", folder / "small.txt", "--frx"}, folder.path() / "e1");
    ASSERT_EQ(small.exitStatus, 0) << small.standardError;
    const MeasuredRun run =
        runCliMeasured({"text", folder / "forms", "-o", folder / "out.txt", "--frx"}, folder.path() / "e2");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_FALSE(contains(run.standardError, "Warning")) << run.standardError;
    const std::string records = readFile(folder / "out.txt");
    std::size_t resolved = 0;
    for (auto at = records.find("~Shared text~"); at != std::string::npos;
         at = records.find("~Shared text~", at + 1))
        ++resolved;
    EXPECT_EQ(resolved, static_cast<std::size_t>(kNames));
#if defined(__SANITIZE_ADDRESS__)
    std::printf("peak memory %zu MB, not checked under the address sanitizer\n", run.peakMemory >> 20);
#else
    std::printf("peak memory %zu MB for %d names of one %zu MB file\n", run.peakMemory >> 20, kNames,
                kFrxBytes >> 20);
    EXPECT_LE(run.peakMemory, small.peakMemory + 2 * kFrxBytes) << "peak " << (run.peakMemory >> 20) << " MB";
#endif
}

// Under --frx the .frx files are inputs too: an output that is one of them, by name or by a hard
// link, ends the run with error 75 before anything is written, and every file stays as it was.
TEST(Faults, OutputThatIsAFrxFileEndsTheRunLeavingEveryFileAsItWas) {
    struct Case {
        const char* name;
        bool sheet;
        bool hardLink; // the output a hard link of the .frx file, under another name
    };
    const Case cases[] = {
        {"text output names the .frx file", false, false},
        {"text output a hard link of the .frx file", false, true},
        {"sheet output names the .frx file", true, false},
        {"sheet output a hard link of the .frx file", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string form = folder.write("forms/About.frm", formReferringTo({"About.frx"}));
        const std::string frx = folder.write("forms/About.frx", frxHolding("Stored text"));
        std::string output = frx;
        if (c.hardLink) {
            output = folder / (c.sheet ? "out.xls" : "out.txt");
            fs::create_hard_link(frx, output);
        }
        const auto before = filesUnder(folder.path());

        const auto run =
            runCli({c.sheet ? "sheet" : "text", c.sheet ? form : folder / "forms", "-o", output, "--frx"});
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_TRUE(contains(run.standardError,
                             "Error 75: Path/File access error: the output is one of the .frx files (" +
                                 output + ")"))
            << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "Done!")) << run.standardError;
        EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError;
        EXPECT_EQ(filesUnder(folder.path()), before);
    }
}

// The code page's evidence from the forms beside a form opens only regular files: a FIFO named .frm
// (a writer waiting on it would be let through by an open) and links to it or to a device are
// passed over, and the run ends in time.
TEST(Faults, NeighbourSamplingOpensOnlyRegularFiles) {
    TemporaryFolder folder;
    const std::string form = writeForm(folder);
    const std::string fifo = folder / "Pipe.frm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("Pipe.frm", folder.path() / "ToPipe.frm");
    fs::create_symlink("/dev/null", folder.path() / "Null.frm");
    // A writer's open of a FIFO returns once a reader opens it.
    std::atomic<bool> writerOpened{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        writerOpened = true;
        if (fd >= 0)
            ::close(fd);
    });

    const auto run = runCli({"sheet", form, "-o", folder / "out.xls"});
    // Time for a writer that a reader let through to note it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool openedByTheRun = writerOpened;
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0)
        ::close(release);

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "Done!\n")) << run.standardError;
    EXPECT_FALSE(openedByTheRun) << "the FIFO was opened";
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

namespace {

// Runs zelnor-cli with `arguments`, its standard output (and its standard error too when
// `errorIntoOutput`) into a pipe of which the test takes ten bytes before closing it, as
// `head -c 10` would.
ProgramResult runCliIntoAPipeClosedEarly(const std::vector<std::string>& arguments, bool errorIntoOutput) {
    zelnor::test::ProgramStreams streams;
    streams.errorIntoOutput = errorIntoOutput;
    streams.outputBytesTaken = 10;
    return runProgram("/usr/bin/timeout", withinTimeLimit(arguments), streams);
}

} // namespace

// A reader that closes its pipe early takes nothing more, and the run neither dies of SIGPIPE nor
// calls a listing delivered that was not: status texts nobody reads are dropped and the output is
// written whole; an output nobody reads any more is an error.
TEST(Faults, PipeClosedByItsReaderLosesNoOutputAndHidesNoFailure) {
    TemporaryFolder folder;
    // Enough status lines and records that both outlast what a pipe holds.
    constexpr int kForms = 3000;
    for (int i = 1; i <= kForms; ++i)
        folder.write("forms/a folder with a long name to make long status lines/F" + std::to_string(i) +
                         ".frm",
                     "Begin VB.Form frmF" + std::to_string(i) + "\r\nEnd\r\n");
    struct Case {
        const char* name;
        bool errorIntoOutput;
        std::string output;
        int exitStatus;
        std::string message;
        std::size_t records;
    };
    const Case cases[] = {
        {"stderr into a closed pipe", true, folder / "out.txt", 0, "", kForms},
        {"output into a closed pipe", false, "/dev/stdout", 1,
         "Error 75: Path/File access error: the output is a pipe that nothing reads any more (/dev/stdout)",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run =
            runCliIntoAPipeClosedEarly({"text", folder / "forms", "-o", c.output}, c.errorIntoOutput);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError.substr(0, 2000);
        // The run wrote into the pipe before its reader went.
        EXPECT_EQ(run.standardOutput.size(), 10u);
        EXPECT_TRUE(contains(run.standardError, c.message)) << run.standardError.substr(0, 2000);
        if (c.exitStatus != 0) {
            EXPECT_FALSE(contains(run.standardError, "...Finished")) << run.standardError.substr(0, 2000);
        }
        if (c.records > 0) {
            EXPECT_EQ(lineCount(readFile(c.output)), c.records);
        }
    }
}

// A CSV field keeps a stored text's line breaks inside its quotes: a write that fails at such a
// line end cuts the listing back to the last whole record, not to the line end inside the field.
TEST(Faults, CsvListingCutShortKeepsWholeRecordsWhoseFieldsHoldLineBreaks) {
    TemporaryFolder folder;
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "F" + std::to_string(i);
        folder.write("forms/" + name + ".frm", formReferringTo({name + ".frx"}));
        folder.write("forms/" + name + ".frx", frxHolding("first line\r\nsecond line of " + name));
    }
    const std::vector<std::string> listing{"text", folder / "forms", "--frx", "--format", "csv", "-o"};
    auto whole = listing;
    whole.push_back(folder / "whole.csv");
    ASSERT_EQ(runCli(whole).exitStatus, 0);
    const std::string records = readFile(folder / "whole.csv");

    // The record ends (line ends outside quotes), and a line end inside a field past the first few.
    std::vector<std::size_t> recordEnds;
    std::size_t innerLineEnd = 0;
    bool quoted = false;
    for (std::size_t at = 0; at < records.size(); ++at) {
        if (records[at] == '"')
            quoted = !quoted;
        else if (records[at] == '\n' && !quoted)
            recordEnds.push_back(at + 1);
        else if (records[at] == '\n' && recordEnds.size() > 10 && innerLineEnd == 0)
            innerLineEnd = at + 1;
    }
    ASSERT_NE(innerLineEnd, 0u) << "no stored text with a line break was listed";

    auto limited = listing;
    limited.push_back(folder / "cut.csv");
    std::vector<std::string> command{"--default-signal=XFSZ", "/usr/bin/prlimit",
                                     "--fsize=" + std::to_string(innerLineEnd), "/usr/bin/timeout"};
    const auto arguments = withinTimeLimit(limited);
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto run = runProgram("/usr/bin/env", command);
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_TRUE(contains(run.standardError, "Error 61: Disk full: the file-size limit was reached ("))
        << run.standardError;
    const std::string cut = readFile(folder / "cut.csv");
    const auto lastBefore = *(std::upper_bound(recordEnds.begin(), recordEnds.end(), innerLineEnd) - 1);
    EXPECT_EQ(cut.size(), lastBefore);
    EXPECT_EQ(cut, records.substr(0, cut.size()));
}
