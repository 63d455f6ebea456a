#include "base/run_error.h"
#include "base/text_file_writer.h"
#include "tests/support/error_of.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace zelnor::base;
using zelnor::test::errorOf;
using zelnor::test::TemporaryFolder;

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

// Emptying leaves only what is written after it, whether the file was there before the open, was
// created by it, or was created by it and written to before it was emptied.
TEST(TextFileWriter, EmptyingLeavesOnlyWhatIsWrittenAfter) {
    struct Case {
        const char* name;
        std::optional<std::string> before; // the file's bytes before the open, none for no file
        std::vector<std::string> writtenBeforeEmptying;
    };
    const std::string longLine(300 * 1024, 'x'); // past the writer's buffer, so it reaches the file
    const Case cases[] = {
        {"an existing file", "old content that must go", {}},
        {"an existing file written to first", "old", {"early", longLine}},
        {"a file the open created", std::nullopt, {}},
        {"a created file written to first", std::nullopt, {"early", longLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string path = c.before ? folder.write("out.txt", *c.before) : folder / "out.txt";
        TextFileWriter writer(path);
        for (const auto& line : c.writtenBeforeEmptying)
            writer.writeLine(line);
        writer.empty();
        writer.writeLine("1~a");
        writer.close();
        EXPECT_EQ(zelnor::test::readFile(path), "1~a\r\n");
    }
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
