// Texts appended to a .frx file, read back by the reader the listing uses.
#include "forms/frx_text.h"
#include "forms/frx_writer.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <string>

using zelnor::forms::FrxAppender;
using zelnor::forms::frxReferenceValue;
using zelnor::forms::FrxTexts;
using zelnor::forms::parseFrxReference;

namespace {

// A picture's bytes and a one-byte-count text, as a designer's .frx file may begin.
const std::string kExisting = std::string("\x08\x00\x00\x00PICTURE!", 12) + "\x03"
                                                                            "Old";

TEST(FrxAppender, appendedTextsReadBackAtTheirOffsetsAfterTheOldBytes) {
    zelnor::test::TemporaryFolder folder;
    FrxAppender appender(kExisting);
    EXPECT_FALSE(appender.appended());
    std::string problem;
    // The texts cover a line break, no characters at all, a length of 300 that a one-byte count
    // (at most 255) cannot hold, and bytes above 0x7F beside a quote.
    const std::string texts[] = {"Line one\r\nLine two", "", std::string(300, 'x'), "\xB1\xED\"~"};
    std::vector<std::string> references;
    for (const auto& text : texts) {
        const auto offset = appender.append(text, problem);
        // An empty offset must end the test here, because the next line dereferences it.
        ASSERT_TRUE(offset) << problem;
        references.push_back(frxReferenceValue("Main.frx", *offset));
    }
    EXPECT_TRUE(appender.appended());
    // The old bytes number 16: 4 + 8 for the picture, then a count byte and three letters. The
    // first text therefore starts at 16, hexadecimal 0010.
    EXPECT_EQ(references.front(), "$\"Main.frx\":0010");
    EXPECT_EQ(appender.bytes().substr(0, kExisting.size()), kExisting);

    folder.write("Main.frx", appender.bytes());
    // Only Main.frx is written: the reader gets the path of a form beside it, and the references
    // name the .frx file.
    FrxTexts reader(folder / "Main.frm");
    for (std::size_t at = 0; at < references.size(); ++at) {
        const auto reference = parseFrxReference(references[at]);
        ASSERT_TRUE(reference) << references[at];
        EXPECT_EQ(reader.read(*reference, problem), texts[at]) << problem;
    }
    // The old text is where it was.
    EXPECT_EQ(reader.read(*parseFrxReference("\"Main.frx\":000C"), problem), "Old");
}

TEST(FrxAppender, anOffsetPastFourDigitsKeepsAllOfThem) {
    // The new text starts at 0x12345, whose five hexadecimal digits must not be cut to the four
    // that smaller offsets are padded to.
    FrxAppender appender(std::string(0x12345, '\0'));
    std::string problem;
    EXPECT_EQ(frxReferenceValue("a.frx", *appender.append("x", problem)), "$\"a.frx\":12345");
}

TEST(FrxAppender, whatNoReaderWouldTakeIsRefusedAndLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::size_t existing;
        std::size_t text;
        // Null marks a case that must succeed.
        const char* problem;
    };
    // A one-byte text takes five bytes of the file: with four left below the limit it is refused,
    // with five it fits exactly.
    const Case cases[] = {
        {"longest text", 0, zelnor::forms::kLongestFrxText, nullptr},
        {"one byte more", 0, zelnor::forms::kLongestFrxText + 1, "of the longest text a .frx file holds"},
        {"file full", zelnor::forms::kFrxFileLimit - 4, 1, "would grow past 64 MB"},
        {"file just full", zelnor::forms::kFrxFileLimit - 5, 1, nullptr},
    };
    for (const auto& c : cases) {
        FrxAppender appender(std::string(c.existing, 'p'));
        std::string problem;
        const auto offset = appender.append(std::string(c.text, 't'), problem);
        if (c.problem) {
            EXPECT_FALSE(offset) << c.name;
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
            EXPECT_EQ(appender.bytes().size(), c.existing) << c.name;
            EXPECT_FALSE(appender.appended()) << c.name;
        } else {
            // The optional itself is compared, so a refusal fails the check and prints its
            // problem.
            EXPECT_EQ(offset, c.existing) << c.name << ": " << problem;
        }
    }
}

} // namespace
