#include "base/run_error.h"
#include "forms/line_reader.h"
#include "tests/support/error_of.h"
#include "tests/support/temporary_folder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using zelnor::base::ErrorNumber;
using zelnor::base::RunError;
using zelnor::forms::LineReader;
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
