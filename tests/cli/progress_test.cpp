// What the command line shows on stderr: one progress line on a terminal, one text a line
// elsewhere, messages only with --quiet, and never a write call a line.
#include "base/text.h"
#include "cli/progress_line.h"
#include "cli/stderr_feedback.h"
#include "tests/support/big_forms.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>

using zelnor::base::RunProgress;
using zelnor::base::text::withThousands;
using zelnor::cli::columnsOf;
using zelnor::cli::progressLine;
using zelnor::cli::StatusDisplay;
using zelnor::cli::StderrFeedback;
using zelnor::test::formFileOfLabels;
using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::runProgramOnTerminal;
using zelnor::test::TemporaryFolder;
using zelnor::test::terminalScreen;
using Lines = std::vector<std::string>;

namespace {

const std::string kForm = "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n";

// The progress lines drawn: each text that a carriage return starts and an erase ends.
Lines progressFrames(const std::string& bytes) {
    Lines frames;
    const std::regex frame("\r(\\[[^\r\n]*)\x1b\\[K");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), frame); it != std::sregex_iterator();
         ++it)
        frames.push_back((*it)[1].str());
    return frames;
}

// Everything a feedback writes into a pipe while `drive` talks to it, up to its end.
std::string feedbackOutput(StatusDisplay display, std::size_t columns,
                           const std::function<void(StderrFeedback&)>& drive) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        throw std::runtime_error("no pipe");
    std::string bytes;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(count));
    });
    {
        StderrFeedback feedback(pipe[1], display, columns);
        drive(feedback);
    }
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    return bytes;
}

} // namespace

TEST(ProgressLine, CountsWithThousandsAndShortensTheSubjectInTheMiddle) {
    EXPECT_EQ(withThousands(0), "0");
    EXPECT_EQ(withThousands(999), "999");
    EXPECT_EQ(withThousands(1234), "1,234");
    EXPECT_EQ(withThousands(1234567), "1,234,567");
    EXPECT_EQ(columnsOf("Main.frm"), 8u);
    EXPECT_EQ(columnsOf("Zoë/表.frm"), 10u); // ë one column, 表 two
    EXPECT_EQ(columnsOf("\xff\xfe"), 2u);    // bytes of no valid sequence: one each

    struct Case {
        RunProgress progress;
        std::size_t columns;
        std::string line;
    };
    const Case cases[] = {
        {{1234, 4107, "forms/Main.frm"}, 80, "[1,234/4,107] forms/Main.frm"},
        {{7, 0, "cmdOK..done"}, 80, "[7] cmdOK..done"},
        // Exactly as wide as the columns: kept whole.
        {{1, 9, "abcdefghij"}, 16, "[1/9] abcdefghij"},
        // One column short: the middle gives way, the tail keeps the odd column.
        {{1, 9, "abcdefghij"}, 15, "[1/9] abc...hij"},
        {{12, 40, "forms/Dialogs/Settings/General.frm"}, 30, "[12/40] forms/Dia...eneral.frm"},
        // A character of several bytes, or two columns wide, is kept whole or left out whole.
        {{1, 2, "ééééééééé/表表表表.frm"}, 20, "[1/2] ééééé...表.frm"},
        {{1, 2, "表表表表表表表表表表"}, 15, "[1/2] 表...表表"},
        // No room for the subject: the count alone, cut to the columns.
        {{1234, 4107, "forms/Main.frm"}, 10, "[1,234/4,1"},
        // Control characters would move the cursor off the line: they are shown escaped, and an
        // escape takes its columns and is kept whole or left out whole.
        {{1, 1, "a\nb\x1b[2Jc"}, 80, "[1/1] a\\nb\\e[2Jc"},
        {{1, 1, "\a\a\a\a/Main.frm"}, 19, "[1/1] \\x07...in.frm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.progress.subject) + " in " + std::to_string(c.columns));
        const std::string line = progressLine(c.progress, c.columns);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(columnsOf(line), c.columns);
    }
}

TEST(StderrFeedback, ProgressRewritesOneLineAndMessagesStandOnTheirOwn) {
    const std::string bytes = feedbackOutput(StatusDisplay::ProgressLine, 40, [](StderrFeedback& feedback) {
        feedback.setStatus("");
        feedback.setProgressStatus("...Busy: a/One.frm", {1, 3, "a/One.frm"});
        feedback.setProgressStatus("...Busy: a/Two.frm", {2, 3, "a/Two.frm"});
        feedback.showMessage("Error 53: File not found (a/Two.frm)");
        feedback.setProgressStatus("...Busy: a/Three.frm", {3, 3, "a/Three.frm"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        feedback.setStatus("...Finished - Control's processed: 9");
    });
    // The first progress is drawn at once, the message erases the line and puts it back after it,
    // the last one comes within a fraction of a second, and the last status replaces it.
    const Lines frames = progressFrames(bytes);
    ASSERT_GE(frames.size(), 3u) << bytes;
    EXPECT_EQ(frames.front(), "[1/3] a/One.frm");
    EXPECT_EQ(frames.back(), "[3/3] a/Three.frm");
    EXPECT_NE(bytes.find("\r\x1b[KError 53: File not found (a/Two.frm)\n\r[2/3] a/Two.frm\x1b[K"),
              std::string::npos)
        << bytes;
    EXPECT_EQ(terminalScreen(bytes),
              (Lines{"Error 53: File not found (a/Two.frm)", "...Finished - Control's processed: 9", ""}));
}

TEST(StderrFeedback, LinesKeepTheirOrderAndQuietKeepsOnlyMessages) {
    const auto drive = [](StderrFeedback& feedback) {
        feedback.setStatus("");
        for (int i = 1; i <= 3000; ++i)
            feedback.setProgressStatus("L" + std::to_string(i) + "..done", {i, 0, "L"});
        feedback.showMessage("a message");
        feedback.setStatus("...Finished");
        feedback.showMessage("Done!");
    };
    std::string expected;
    for (int i = 1; i <= 3000; ++i)
        expected += "L" + std::to_string(i) + "..done\n";
    expected += "a message\n...Finished\nDone!\n";
    EXPECT_EQ(feedbackOutput(StatusDisplay::Lines, 0, drive), expected);
    EXPECT_EQ(feedbackOutput(StatusDisplay::None, 0, drive), "a message\nDone!\n");
}

TEST(StderrFeedback, AFailingStderrEndsTheOutputNotTheRun) {
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        StderrFeedback feedback(full, StatusDisplay::Lines);
        for (int i = 0; i < 100000; ++i)
            feedback.setStatus("a status text of some length");
        feedback.showMessage("lost");
    }
    ::close(full);
}

TEST(TerminalProgress, TheTextRunRewritesOneLineShortenedToTheTerminal) {
    TemporaryFolder folder;
    const std::string deep = "forms/a-folder-with-a-long-name/and-one-below-it";
    for (int i = 1; i <= 30; ++i)
        folder.write(deep + "/Form" + std::to_string(i) + ".frm", kForm);
    const auto run =
        runProgramOnTerminal(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "out.txt"}, 60);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const Lines frames = progressFrames(run.standardError);
    ASSERT_FALSE(frames.empty()) << run.standardError;
    EXPECT_EQ(frames.front().rfind("[1/30] /", 0), 0u) << frames.front();
    const std::regex shape(R"(\[([1-9]|[12][0-9]|30)/30\] /.*\.\.\..*/Form[0-9]+\.frm)");
    for (const auto& frame : frames) {
        EXPECT_TRUE(std::regex_match(frame, shape)) << frame;
        EXPECT_EQ(columnsOf(frame), 59u) << frame;
    }
    EXPECT_EQ(run.standardError.find("...Busy: "), std::string::npos);
    EXPECT_EQ(terminalScreen(run.standardError), (Lines{"...Finished - Control's processed: 60", ""}));

    // An error that ends the run: the last status and the message, each on a line of its own.
    folder.write(deep + "/Broken.frm", "Begin VB.Form frmBroken\r\n");
    const auto failed =
        runProgramOnTerminal(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "out.txt"}, 60);
    EXPECT_EQ(failed.exitStatus, 1);
    const Lines screen = terminalScreen(failed.standardError);
    ASSERT_EQ(screen.size(), 3u) << failed.standardError;
    EXPECT_EQ(screen[0].rfind("...Stopped by an error - Control's processed: ", 0), 0u) << screen[0];
    EXPECT_EQ(screen[1], "Error 62: Input past end of file (" + folder / deep + "/Broken.frm, line 2)");
}

TEST(TerminalProgress, TheSheetRunCountsControlsAndQuietShowsOnlyMessages) {
    TemporaryFolder folder;
    const std::string form = folder.write("Big.frm", formFileOfLabels(1500));
    const auto run = runProgramOnTerminal(ZELNOR_CLI_PATH, {"sheet", form, "-o", folder / "Big.xls"}, 80);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const Lines frames = progressFrames(run.standardError);
    ASSERT_FALSE(frames.empty()) << run.standardError;
    EXPECT_EQ(frames.front(), "[1/1,501] frmBig..done");
    for (const auto& frame : frames)
        EXPECT_TRUE(std::regex_match(frame, std::regex(R"(\[[0-9,]+/1,501\] (frmBig|L[0-9]+)\.\.done)")))
            << frame;
    // The code page decided for the form tells no progress: it stands on a line of its own.
    const Lines screen = terminalScreen(run.standardError);
    ASSERT_EQ(screen.size(), 5u) << run.standardError;
    EXPECT_EQ(screen[0].rfind(form + ": ", 0), 0u) << screen[0];
    EXPECT_EQ(Lines(screen.begin() + 1, screen.end()),
              (Lines{"...Saving: " + folder / "Big.xls", "...Finished", "Done!", ""}));

    const auto quiet =
        runProgramOnTerminal(ZELNOR_CLI_PATH, {"sheet", form, "-o", folder / "Big.xls", "--quiet"}, 80);
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.standardError, "Done!\r\n");
    std::filesystem::create_directory(folder.path() / "none");
    const auto none = runProgramOnTerminal(
        ZELNOR_CLI_PATH, {"text", folder / "none", "-o", folder / "out.txt", "--quiet"}, 80);
    EXPECT_EQ(none.exitStatus, 0);
    EXPECT_EQ(none.standardError,
              "There are no valid *.frm files in this folder (" + folder / "none" + ")\r\n");
    const auto silent =
        runProgram(ZELNOR_CLI_PATH, {"text", folder.path().string(), "-o", folder / "out.txt", "--quiet"});
    EXPECT_EQ(silent.exitStatus, 0);
    EXPECT_EQ(silent.standardError, "");
}

TEST(StatusLines, AreWrittenManyAtATimeNotOneWriteCallALine) {
    TemporaryFolder folder;
    const std::string form = folder.write("Big.frm", formFileOfLabels(5000));
    const std::string trace = folder / "trace.txt";
    // LeakSanitizer cannot work in a traced process and would fail a sanitizer build's run, so the
    // traced program runs without it.
    const auto run = runProgram("/usr/bin/strace", {"-f", "-e", "trace=write,writev", "-o", trace, "-E",
                                                    "ASAN_OPTIONS=detect_leaks=0", ZELNOR_CLI_PATH, "sheet",
                                                    form, "-o", folder / "Big.xls"});
    ASSERT_EQ(run.exitStatus, 0) << "strace (Debian's strace) must be installed: " << run.standardError;
    const std::string& lines = run.standardError;
    // The code page decided, a status for each control, "...Saving", "...Finished" and "Done!".
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1 + 5001 + 3);
    EXPECT_NE(lines.find(": CP1252"), std::string::npos);
    EXPECT_NE(lines.find("\nfrmBig..done\nL1..done\n"), std::string::npos);
    const std::string calls = readFile(trace);
    const std::regex toStderr(R"((^|\n)(\[pid +\d+\] )?(\d+ +)?writev?\(2,)");
    const auto writes =
        std::distance(std::sregex_iterator(calls.begin(), calls.end(), toStderr), std::sregex_iterator());
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 50) << calls.substr(0, 2000);
}
