#include "base/line_reader.h"
#include "base/run_error.h"
#include "base/text_file_writer.h"
#include "tests/support/error_of.h"
#include "tests/support/temporary_folder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelnor::base;
using zelnor::test::errorOf;
using zelnor::test::TemporaryFolder;

namespace {
std::vector<std::string> readAll(const std::string& path) {
    LineReader reader(path);
    std::vector<std::string> lines;
    while (!reader.atEnd())
        lines.emplace_back(reader.readLine());
    return lines;
}
} // namespace

TEST(LineReader, LinesEndAtCrLfOrLoneLfAndALastLineNeedsNoEnding) {
    TemporaryFolder folder;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(readAll(folder.write("a", "one\r\ntwo\nthree")), (Lines{"one", "two", "three"}));
    EXPECT_EQ(readAll(folder.write("b", "one\r\n\r\n")), (Lines{"one", ""}));
    EXPECT_EQ(readAll(folder.write("c", "cr\rinside\r\n")), (Lines{"cr\rinside"}));
    EXPECT_EQ(readAll(folder.write("d", "")), Lines{});
    // A line longer than the reader's buffer arrives whole.
    const std::string longLine(200000, 'x');
    EXPECT_EQ(readAll(folder.write("e", longLine + "\r\nend")), (Lines{longLine, "end"}));
}

TEST(LineReader, ReadingPastTheLastLineIsError62NamingFileAndLine) {
    TemporaryFolder folder;
    LineReader reader(folder.write("form.frm", "Begin\r\n"));
    EXPECT_EQ(reader.readLine(), "Begin");
    try {
        reader.readLine();
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 62);
        EXPECT_EQ(error.line(), 2);
        EXPECT_EQ(error.message(), "Error 62: Input past end of file (" + folder / "form.frm" + ", line 2)");
    }
}

// A line longer than the limit ends the reading with error 7 at that line, whether it lies in the
// bytes at hand or spans reads (a limit past the reader's 64 KiB buffer); its ending is not counted.
TEST(LineReader, ALineLongerThanTheLimitIsError7NamingFileAndLine) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::string contents;
        // The line that fails, 0 when every line is read.
        std::int64_t failingLine;
    };
    constexpr std::size_t kLong = 100000;
    const Case cases[] = {
        {"short line at the limit, CR LF", 10, "first\r\n" + std::string(10, 'x') + "\r\nlast", 0},
        {"short line past the limit", 10, "first\n" + std::string(11, 'x') + "\nlast", 2},
        {"short last line past the limit", 10, "first\n" + std::string(11, 'x'), 2},
        {"long line at the limit, CR LF", kLong, "first\r\n" + std::string(kLong, 'x') + "\r\nlast", 0},
        {"long line at the limit, lone LF", kLong, "first\n" + std::string(kLong, 'x') + "\n", 0},
        {"long line past the limit", kLong, "first\r\n" + std::string(kLong + 1, 'x') + "\r\nlast", 2},
        {"long last line past the limit", kLong, std::string(kLong + 1, 'x'), 1},
        {"no line end at all", kLong, std::string(20 * kLong, 'x'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string path = folder.write("form.frm", c.contents);
        LineReader reader(path, true, c.limit);
        try {
            std::int64_t lines = 0;
            while (!reader.atEnd()) {
                reader.readLine();
                ++lines;
            }
            EXPECT_EQ(c.failingLine, 0) << "no error";
            EXPECT_EQ(lines, 3 - std::int64_t(c.contents.ends_with('\n')));
        } catch (const RunError& error) {
            const std::string limit = c.limit == 10 ? "10 bytes" : "100000 bytes";
            EXPECT_EQ(error.message(), "Error 7: Out of memory: the line is longer than " + limit + " (" +
                                           path + ", line " + std::to_string(c.failingLine) + ")");
        }
    }
}

TEST(LineReader, OpeningFailuresHaveTheirClassicNumbers) {
    TemporaryFolder folder;
    EXPECT_EQ(errorOf([&] { LineReader(folder / "missing.frm"); }), int(ErrorNumber::FileNotFound));
    EXPECT_EQ(errorOf([&] { LineReader(folder.path().string()); }), int(ErrorNumber::PathFileAccessError));
    EXPECT_EQ(errorOf([&] { LineReader(""); }), int(ErrorNumber::BadFileName));
    EXPECT_EQ(errorOf([&] { LineReader(folder / "*.frm"); }), int(ErrorNumber::BadFileName));
}

// A program's pipe is read as its writer writes it: the first bytes that the reader shows are all
// there, however the writer splits them, and no line is lost between two writes.
TEST(LineReader, APipeIsReadAsItsWriterWritesIt) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::jthread writer([&] {
        for (const std::string_view piece : {"\xFF",
                                             "\xFE"
                                             "Begin\r",
                                             "\nEnd"}) {
            EXPECT_EQ(::write(ends[1], piece.data(), piece.size()), ssize_t(piece.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(ends[1]);
    });
    LineReader reader("/proc/self/fd/" + std::to_string(ends[0]));
    EXPECT_EQ(reader.firstBytes(), "\xFF\xFE"
                                   "Begin\r\nEnd");
    EXPECT_EQ(reader.readLine(), "\xFF\xFE"
                                 "Begin");
    EXPECT_EQ(reader.readLine(), "End");
    EXPECT_TRUE(reader.atEnd());
    writer.join();
    ::close(ends[0]);
}

TEST(TextFileWriter, WritesEachLineWithCrLfAndEmptiesAnExistingFile) {
    TemporaryFolder folder;
    const auto path = folder.write("out.txt", "old content that must go");
    TextFileWriter writer(path);
    writer.empty();
    writer.writeLine("1~a");
    writer.writeLine("");
    writer.close();
    EXPECT_EQ(zelnor::test::readFile(path), "1~a\r\n\r\n");
}

// Lines handed over in blocks are the same bytes as lines written one by one: short lines, lines
// across the writer's buffer, and a line longer than the buffer.
TEST(TextFileWriter, WritesBlocksOfLinesAsItWritesLines) {
    TemporaryFolder folder;
    std::vector<std::string> lines;
    for (int line = 0; line < 30000; ++line)
        lines.push_back(std::to_string(line) + std::string(line % 37, '~'));
    lines.insert(lines.begin() + 20000, std::string(300 * 1024, 'x'));
    const std::string oneByOne = folder / "one.txt";
    const std::string inBlocks = folder / "blocks.txt";
    {
        TextFileWriter writer(oneByOne);
        for (const auto& line : lines)
            writer.writeLine(line);
        writer.close();
    }
    {
        TextFileWriter writer(inBlocks);
        std::string block;
        for (std::size_t line = 0; line < lines.size(); ++line) {
            block += lines[line] + "\r\n";
            if (line % 97 == 0 || line == 20000) {
                writer.writeLines(block);
                block.clear();
            }
        }
        writer.writeLines(block);
        writer.close();
    }
    EXPECT_EQ(zelnor::test::readFile(inBlocks), zelnor::test::readFile(oneByOne));
}

TEST(TextFileWriter, FailuresAreErrorsNeverSilence) {
    TemporaryFolder folder;
    EXPECT_EQ(errorOf([&] { TextFileWriter(folder / "missing/out.txt"); }), int(ErrorNumber::PathNotFound));
    EXPECT_EQ(errorOf([&] { TextFileWriter(folder.path().string()); }),
              int(ErrorNumber::PathFileAccessError));
    EXPECT_EQ(errorOf([&] { TextFileWriter("*.txt"); }), int(ErrorNumber::BadFileName));
    // The full device takes the open and refuses the bytes, at the latest when they are flushed.
    EXPECT_EQ(errorOf([] {
                  TextFileWriter writer("/dev/full");
                  writer.writeLine("a record");
                  writer.close();
              }),
              int(ErrorNumber::DiskFull));
    EXPECT_EQ(errorOf([] {
                  TextFileWriter writer("/dev/full");
                  writer.writeLines(std::string(300 * 1024, 'r') + "\r\n");
                  writer.writeLines("a record\r\n");
              }),
              int(ErrorNumber::DiskFull));
}

// Two runs on a new output: the first creates it, the second opens it and takes the lock before
// the first does. The first ends with error 70 and leaves the file to the second, which wrote it.
TEST(TextFileWriter, ARunThatLosesTheLockLeavesTheFileItCreatedToTheWinner) {
    TemporaryFolder folder;
    const std::string path = folder / "out.txt";
    std::optional<TextFileWriter> winner;
    const int error = errorOf([&] { TextFileWriter loser(path, [&] { winner.emplace(path); }); });
    EXPECT_EQ(error, int(ErrorNumber::PermissionDenied));
    ASSERT_TRUE(winner);
    ASSERT_TRUE(std::filesystem::exists(path));
    winner->empty();
    winner->writeLine("1~a");
    winner->close();
    EXPECT_EQ(zelnor::test::readFile(path), "1~a\r\n");
}
