#include "base/run_error.h"
#include "forms/line_reader.h"
#include "tests/support/error_of.h"
#include "tests/support/temporary_folder.h"

#include <chrono>
#include <cstring>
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

namespace {
// The lines `reader` serves, or the error that ended them, as one text.
std::string linesServed(LineReader& reader) {
    std::string text;
    try {
        while (!reader.atEnd())
            text += std::string(reader.readLine()) + "|";
    } catch (const RunError& error) {
        text += error.message();
    }
    return text;
}

// The lines of `path` read into `buffer`, as linesServed gives them.
std::string linesReadInto(const std::string& path, zelnor::forms::ReadBuffer& buffer,
                          std::size_t lineLimit = zelnor::forms::kLineLimit) {
    LineReader reader(path, true, lineLimit);
    if (!reader.readInto(buffer, 1u << 20))
        return "refused";
    return linesServed(reader);
}

std::string linesOf(const std::string& path, std::size_t lineLimit = zelnor::forms::kLineLimit) {
    LineReader reader(path, true, lineLimit);
    return linesServed(reader);
}
} // namespace

// A reader given a buffer serves the lines, and the errors, that one reading on its own serves,
// wherever its steps of 64 KiB cut the file: inside a line, between a CR and its LF, at its end.
// One buffer serves every file in turn, as a worker's does.
TEST(LineReader, AReaderGivenABufferServesTheLinesOfAReaderOnItsOwn) {
    constexpr std::size_t kStep = 64 * 1024;
    struct Case {
        const char* name;
        std::string contents;
        std::size_t lineLimit;
    };
    const Case cases[] = {
        {"line ends of both kinds, no last ending", "one\r\ntwo\nthree", zelnor::forms::kLineLimit},
        {"empty", "", zelnor::forms::kLineLimit},
        {"a lone CR inside and at the end", "cr\rinside\r\nlast\r", zelnor::forms::kLineLimit},
        {"CR at the end of the first step, LF after it", std::string(kStep - 1, 'a') + "\r\nnext\r\n",
         zelnor::forms::kLineLimit},
        {"LF as the first byte of the second step", std::string(kStep, 'b') + "\nnext",
         zelnor::forms::kLineLimit},
        {"a line over several steps", "first\r\n" + std::string(3 * kStep + 5, 'c') + "\r\nend\r\n",
         zelnor::forms::kLineLimit},
        {"a file of exactly one step", std::string(kStep - 2, 'd') + "\r\n", zelnor::forms::kLineLimit},
        {"a line past the limit over steps", "first\r\n" + std::string(kStep + 10, 'e') + "\r\nlast", kStep},
        {"a line at the limit over steps", "first\r\n" + std::string(kStep, 'f') + "\r\nlast", kStep},
        {"a last line past the limit", std::string(kStep + 1, 'g'), kStep},
    };
    TemporaryFolder folder;
    zelnor::forms::ReadBuffer buffer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("form.frm", c.contents);
        EXPECT_EQ(linesReadInto(path, buffer, c.lineLimit), linesOf(path, c.lineLimit));
    }
}

// Past the lines asked for, the file is read at most one step further: the code after a form's
// description is not copied out of the page cache.
TEST(LineReader, AReaderGivenABufferReadsLittleMoreThanTheLinesAskedFor) {
    TemporaryFolder folder;
    const std::string path =
        folder.write("form.frm", "Begin VB.Form frmA\r\nEnd\r\n" + std::string(1u << 20, 'x') + "\r\n");
    zelnor::forms::ReadBuffer buffer;
    LineReader reader(path);
    ASSERT_TRUE(reader.readInto(buffer, 2u << 20));
    EXPECT_EQ(reader.readLine(), "Begin VB.Form frmA");
    EXPECT_EQ(reader.readLine(), "End");
    EXPECT_LE(buffer.capacity(), 128u * 1024);
    // A copy serves the lines read, and ends after them.
    const auto copy = reader.copyOfLinesRead();
    EXPECT_EQ(copy->loadedSize(), 25u);
    EXPECT_EQ(copy->readLine(), "Begin VB.Form frmA");
    EXPECT_EQ(copy->readLine(), "End");
    EXPECT_TRUE(copy->atEnd());
    EXPECT_EQ(errorOf([&] { copy->readLine(); }), int(ErrorNumber::InputPastEndOfFile));
}

// readInto takes only a regular file within its limit; one that grows past the limit while it is
// read ends with error 7, so that a worker's buffer stays bounded.
TEST(LineReader, AReaderGivenABufferTakesOnlyARegularFileWithinItsLimit) {
    TemporaryFolder folder;
    zelnor::forms::ReadBuffer buffer;
    EXPECT_EQ(linesReadInto(folder.write("large.frm", std::string((1u << 20) + 1, 'x')), buffer), "refused");
    EXPECT_EQ(linesReadInto(folder.write("limit.frm", std::string(1u << 20, 'x')), buffer),
              std::string(1u << 20, 'x') + "|");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    EXPECT_EQ(linesReadInto("/proc/self/fd/" + std::to_string(ends[0]), buffer), "refused");
    ::close(ends[0]);

    const std::string path = folder.write("grows.frm", "0123456789");
    LineReader reader(path);
    ASSERT_TRUE(reader.readInto(buffer, 10));
    folder.write("grows.frm", std::string(100, 'y'));
    EXPECT_EQ(errorOf([&] { reader.readLine(); }), int(ErrorNumber::OutOfMemory));
}

// A buffer grows for a file that needs more room than those before it, and is given back above a
// size, so that one large file does not keep its room.
TEST(LineReader, AReadBufferGrowsAndIsGivenBack) {
    zelnor::forms::ReadBuffer buffer;
    buffer.reserve(10, 0);
    std::memcpy(buffer.data(), "kept bytes", 10);
    const std::size_t first = buffer.capacity();
    EXPECT_GE(first, 10u);
    buffer.reserve(first + 1, 10);
    EXPECT_GE(buffer.capacity(), 2 * first);
    EXPECT_EQ(std::string_view(buffer.data(), 10), "kept bytes");
    buffer.releaseAbove(buffer.capacity());
    EXPECT_NE(buffer.data(), nullptr);
    buffer.releaseAbove(first);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(buffer.data(), nullptr);
}

// Lines taken from the bytes at hand, in turn with lines read one at a time, are the lines and
// line numbers readLine serves alone, whether the file is read in 64 KiB reads or given whole; a
// line past the limit is error 7 at its line either way.
TEST(LineReader, LinesTakenFromTheBytesAtHandAreTheLinesReadOneByOne) {
    struct Case {
        const char* name;
        std::string contents;
        std::size_t lineLimit;
    };
    const std::string many = [] {
        std::string lines;
        for (int line = 0; line < 5000; ++line)
            lines += std::string(static_cast<std::size_t>(line % 70), 'a') + (line % 3 ? "\r\n" : "\n");
        return lines + "last";
    }();
    const Case cases[] = {
        {"both line ends, a lone CR, no last ending", "one\r\ntwo\nc\rr\r\n\r\nlast\r",
         zelnor::forms::kLineLimit},
        {"lines over several reads", many, zelnor::forms::kLineLimit},
        {"a line past the limit", "short\r\n" + std::string(11, 'x') + "\r\nlast", 10},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("form.frm", c.contents);
        const auto served = [&](LineReader& reader, bool takeFromBytes) {
            std::vector<std::string> lines;
            try {
                while (!reader.atEnd()) {
                    const std::string_view atHand = reader.bytesAtHand();
                    const std::size_t lineFeed = atHand.find('\n');
                    const bool take =
                        takeFromBytes && lineFeed != std::string_view::npos && lines.size() % 4 != 3;
                    lines.emplace_back(take ? reader.takeLineEndingAt(lineFeed) : reader.readLine());
                    lines.back() += "#" + std::to_string(reader.lineNumber());
                }
            } catch (const RunError& error) {
                lines.push_back(error.message());
            }
            return lines;
        };
        LineReader alone(path, true, c.lineLimit);
        const std::vector<std::string> expected = served(alone, false);
        LineReader fromFile(path, true, c.lineLimit);
        EXPECT_EQ(served(fromFile, true), expected);
        // A reader given its contents has no limit of its own to pass.
        if (c.lineLimit == zelnor::forms::kLineLimit) {
            LineReader given(path, std::string(c.contents));
            EXPECT_EQ(served(given, true), expected);
        }
    }
}
