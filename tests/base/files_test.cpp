#include "base/run_error.h"
#include "base/text_file_writer.h"
#include "tests/support/error_of.h"
#include "tests/support/temporary_folder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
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

namespace {

// A file-size limit for the process while it lives, standing for a full disk: a write past it
// fails with EFBIG, its signal ignored as the programs ignore it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_earlier);
        m_earlierAction = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { bytes, m_earlier.rlim_max };
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_earlier);
        std::signal(SIGXFSZ, m_earlierAction);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const noexcept { return m_set; }

private:
    struct rlimit m_earlier {};
    void (*m_earlierAction)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace

// An existing file is written over: however the writer ends, the file holds what reached it after
// emptying and nothing of the longer content it had, which would otherwise follow.
TEST(TextFileWriter, AFileWrittenOverKeepsNothingOfItsEarlierContent) {
    const std::string earlier(600 * 1024, 'o'); // longer than the buffer and than what is written
    const std::string line(100 * 1024, 'n');    // three lines pass the writer's buffer
    const std::string all = line + "\r\n" + line + "\r\n" + line + "\r\n";
    struct Case {
        const char* name;
        void (*end)(TextFileWriter& writer);
        std::string expected; // the file right after `end`
    };
    const Case cases[] = {
        {"closed", [](TextFileWriter& writer) { writer.close(); }, all},
        {"abandoned", [](TextFileWriter& writer) { writer.abandon(); }, all},
        // A stop signal's handler cuts back to the whole records that reached the file: the third
        // line is buffered and the second one's end too, as the file is written in whole pages.
        {"cut by a stop signal", [](TextFileWriter&) { cutRewrittenOutputsNow(); }, line + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder.write("out.txt", earlier);
        TextFileWriter writer(path);
        writer.empty();
        for (int k = 0; k < 3; ++k)
            writer.writeLine(line);
        c.end(writer);
        EXPECT_EQ(zelnor::test::readFile(path), c.expected);
    }
}

// A write that fails on a file written over (the file-size limit standing for a full disk) leaves
// the whole records written before it, and none of the earlier content past them. Records of 1 KiB
// fill the writer's buffer exactly, so the write that fails is refused before its first byte.
TEST(TextFileWriter, AFailedWriteOverAnEarlierFileLeavesOnlyWholeNewRecords) {
    constexpr rlim_t kLimit = 256 * 1024;
    TemporaryFolder folder;
    const auto path = folder.write("out.txt", std::string(600 * 1024, 'o'));
    std::optional<FileSizeLimit> limit(kLimit);
    ASSERT_TRUE(limit->set());
    std::string expected;
    const int error = errorOf([&] {
        TextFileWriter writer(path);
        writer.empty();
        for (int record = 0;; ++record) {
            std::string line = std::to_string(record);
            line.resize(1022, 'n');
            writer.writeLine(line);
            expected += line + "\r\n";
        }
    });
    limit.reset();
    EXPECT_EQ(error, int(ErrorNumber::DiskFull));
    const std::string left = zelnor::test::readFile(path);
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(left.ends_with("\r\n"));
    EXPECT_LE(left.size(), kLimit);
    EXPECT_EQ(left, expected.substr(0, left.size()));
}

// The file is written in whole pages, so a write ends inside a record; what a failure or a stop
// signal leaves is still whole records, also CSV records whose quoted fields hold line breaks.
TEST(TextFileWriter, WritesInWholePagesYetLeavesOnlyWholeRecords) {
    constexpr rlim_t kLimit = 200 * 1024;
    for (const bool quoted : {false, true}) {
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(std::string(quoted ? "csv" : "tilde") + (stopped ? ", stopped" : ", disk full"));
            std::vector<std::string> records;
            for (int record = 0; record < 20000; ++record) {
                std::string text = std::to_string(record) + ",";
                if (quoted && record % 3 != 0)
                    text += "\"a \"\"line\"\"\r\n" + std::string(record % 61, 'q') + "\r\nend\"";
                else
                    text += std::string(record % 53, 't');
                records.push_back(text + "\r\n");
            }
            TemporaryFolder folder;
            const auto path = folder.write("out.txt", std::string(900 * 1024, 'o'));
            std::optional<FileSizeLimit> limit;
            if (!stopped) {
                limit.emplace(kLimit);
                ASSERT_TRUE(limit->set());
            }
            const int error = errorOf([&] {
                TextFileWriter writer(path);
                if (quoted)
                    writer.recordsMayHoldQuotedLineBreaks();
                writer.empty();
                std::string block;
                for (std::size_t record = 0; record < records.size(); ++record) {
                    block += records[record];
                    if (record % 7 == 6 || !quoted) {
                        writer.writeLines(block);
                        block.clear();
                    }
                    if (stopped && record == 15000) {
                        cutRewrittenOutputsNow();
                        throw RunError(ErrorNumber::DeviceIoError);
                    }
                }
            });
            limit.reset();
            EXPECT_EQ(error, int(stopped ? ErrorNumber::DeviceIoError : ErrorNumber::DiskFull));
            const std::string left = zelnor::test::readFile(path);
            std::string whole;
            for (const auto& record : records) {
                if (whole.size() + record.size() > left.size())
                    break;
                whole += record;
            }
            EXPECT_GT(left.size(), 64u * 1024);
            EXPECT_EQ(left, whole);
        }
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
