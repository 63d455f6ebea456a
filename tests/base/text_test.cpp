/*
 * Checks the text helpers at their edges: positions that count from one, slices cut to the text,
 * statuses shortened for display, control characters made visible, UTF-8 sequences read one at a
 * time and halves of surrogate pairs. The larger tests walk a table and name the running case with
 * SCOPED_TRACE. Some helpers depend on one another's rules: a status is measured after its
 * escaping, and toUtf8 must treat a lone half just as replaceLoneSurrogates does.
 */
#include "base/run_error.h"
#include "base/run_feedback.h"
#include "base/text.h"
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace text = zelnor::base::text;
using zelnor::base::ErrorNumber;
using zelnor::base::RunError;

TEST(TextOperations, PositionsCountFromOneAndZeroMeansNotFound) {
    EXPECT_EQ(text::positionOf("Begin VB.Form", "VB."), 7);
    EXPECT_EQ(text::positionOf("a.b.c", ".", 3), 4);
    EXPECT_EQ(text::positionOf("abc", "x"), 0);
    EXPECT_EQ(text::positionOf("", "x"), 0);
    // An empty text is found at the very position where the search starts.
    EXPECT_EQ(text::positionOf("abc", "", 2), 2);
    // Start 4 is one past the end of "abc": the search finds nothing, but it is no error, unlike a
    // start of 0.
    EXPECT_EQ(text::positionOf("abc", "c", 4), 0);
    EXPECT_EQ(text::lastPositionOf("a.b.c", "."), 4);
    EXPECT_EQ(text::lastPositionOf("abc", "x"), 0);
}

TEST(TextOperations, SlicesAreClampedToTheText) {
    EXPECT_EQ(text::firstCharacters("abc", 5), "abc");
    EXPECT_EQ(text::firstCharacters("abc", 0), "");
    EXPECT_EQ(text::lastCharacters("abc", 2), "bc");
    EXPECT_EQ(text::lastCharacters("abc", 9), "abc");
    EXPECT_EQ(text::middle("abcdef", 2, 3), "bcd");
    EXPECT_EQ(text::middle("abc", 2, 9), "bc");
    EXPECT_EQ(text::middle("abc", 4, 1), "");
    EXPECT_EQ(text::charactersFrom("abc", 2), "bc");
    // Only spaces are trimmed. The tab stops the trimming at the end, so the space before it stays
    // too.
    EXPECT_EQ(text::trimSpaces("  a b \t "), "a b \t");
    EXPECT_EQ(text::upperCased("Begin vb.Form é"), "BEGIN VB.FORM é");
    EXPECT_EQ(text::middle(std::u16string_view(u"Zelnor"), 2, 3), u"eln");
}

TEST(TextOperations, NegativeCountOrStartBelowOneIsError5) {
    // The failure line is reached only when the operation returns without throwing. An exception
    // of another type is not caught here and fails the test by itself.
    const auto expectError5 = [](auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(error.errorNumber(), ErrorNumber::InvalidProcedureCall);
        }
    };
    expectError5([] { text::firstCharacters("abc", -1); });
    expectError5([] { text::lastCharacters("abc", -1); });
    expectError5([] { text::middle("abc", 0, 1); });
    expectError5([] { text::middle("abc", 1, -1); });
    expectError5([] { text::charactersFrom("abc", 0); });
    expectError5([] { text::positionOf("abc", "a", 0); });
}

TEST(ShownStatus, AStatusLongerThanTheLineIsCutToItsLengthEndingInAnEllipsis) {
    using zelnor::base::kShownStatusCharacters;
    using zelnor::base::shownStatus;
    const std::string fits(kShownStatusCharacters, 'x');
    EXPECT_EQ(shownStatus(""), "");
    EXPECT_EQ(shownStatus(fits), fits);
    // The ellipsis takes the place of the last character that would fit, so the result still
    // counts kShownStatusCharacters characters.
    EXPECT_EQ(shownStatus(fits + "y"), std::string(kShownStatusCharacters - 1, 'x') + "\u2026");
    // Characters, not bytes, are counted, and none is split: "é" is two bytes, "€" three.
    std::string accents;
    for (std::size_t i = 0; i < kShownStatusCharacters; ++i)
        accents += "\u00e9";
    EXPECT_EQ(shownStatus(accents), accents);
    // The expected cut is given in bytes: one character fewer than the limit, at two bytes each.
    EXPECT_EQ(shownStatus(accents + "\u20ac"),
              accents.substr(0, 2 * (kShownStatusCharacters - 1)) + "\u2026");
    // size() counts bytes, hence one for each "x" and three for the ellipsis.
    EXPECT_EQ(shownStatus(std::string(10'000'000, 'x')).size(), kShownStatusCharacters - 1 + 3);
}

// A status is cut after its control characters are escaped, and an escape is never split.
TEST(ShownStatus, CountsEscapesAsTheCharactersShownAndKeepsEachWhole) {
    using zelnor::base::kShownStatusCharacters;
    using zelnor::base::shownStatus;
    // Two places stay free after this head. A newline is shown as two characters and just fits;
    // "\a" is shown as the four of "\x07", so an ellipsis replaces it whole. With "y" added only
    // one place is left, too few for the newline.
    const std::string head(kShownStatusCharacters - 2, 'x');
    EXPECT_EQ(shownStatus(head + "\n"), head + "\\n");
    EXPECT_EQ(shownStatus(head + "\a"), head + "\u2026");
    EXPECT_EQ(shownStatus(head + "y\n"), head + "y\u2026");
    // Half an escape is dropped by the integer division. A limit of 10 would leave 9 places before
    // the ellipsis: 4 escapes, 8 bytes, and 3 more for the ellipsis.
    EXPECT_EQ(shownStatus(std::string(10'000'000, '\n')).size(), 2 * ((kShownStatusCharacters - 1) / 2) + 3);
}

// Control characters of a name or caption are shown escaped; everything else is left as it is.
TEST(VisibleText, ShowsEveryControlCharacterEscapedAndLeavesOtherTextAsItIs) {
    using zelnor::base::visibleText;
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // Literals are split after a hex escape where the next character is a hex digit too: "\x9b2J"
    // in one piece would take the 2 into the escape. The text with a NUL needs its length of 6, or
    // it would end after "a".
    const Case cases[] = {
        {"forged lines", "x\nDone!\r\n", "x\\nDone!\\r\\n"},
        {"terminal commands", "\x1b]0;title\a\x1b[2J\t", "\\e]0;title\\x07\\e[2J\\t"},
        {"NUL, other C0 controls and DEL", std::string("a\0b\x01\x1f\x7f", 6), "a\\x00b\\x01\\x1f\\x7f"},
        {"C1 controls and line separators as characters",
         "\xc2\x85\xc2\x9b"
         "2J\u2028\u2029",
         "\\u0085\\u009b2J\\u2028\\u2029"},
        {"C1 bytes of no valid sequence",
         "\x9b"
         "2J\x80",
         "\\x9b2J\\x80"},
        {"the characters on either side of the C1 block", "~\u00a0\u00ff", "~\u00a0\u00ff"},
        {"backslashes, UTF-8 and other invalid bytes", "C:\\forms\\Zo\u00eb\u8868 \xe9\xff\xc2",
         "C:\\forms\\Zo\u00eb\u8868 \xe9\xff\xc2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleText(c.text), c.shown);
    }
}

// The one UTF-8 sequence reader that the status escaping and the progress line share: a sequence
// is taken whole or not at all, so that neither a stray byte nor a forbidden form is shown as a
// character of its own.
TEST(Utf8SequenceAt, TakesAValidSequenceWholeAndRefusesEveryForbiddenForm) {
    struct Case {
        const char* what;
        std::string_view bytes;
        std::size_t length;
        char32_t codePoint;
    };
    // Length 0 stands for a refusal. The overlong forms would both decode to "/" (0x2F), and the
    // last case to 0x110000, one past the highest code point.
    const Case cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xA9x", 2, U'\u00E9'},
        {"three bytes", "\xE4\xB8\xAD", 3, U'\u4E2D'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"a C1 control", "\xC2\x9B", 2, U'\u009B'},
        {"empty", "", 0, 0},
        {"a stray continuation byte", "\x9B", 0, 0},
        {"a cut sequence", "\xE4\xB8", 0, 0},
        {"a sequence broken by ASCII",
         "\xE4"
         "A\xAD",
         0, 0},
        {"an overlong two-byte form", "\xC0\xAF", 0, 0},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char32_t codePoint = 0;
        EXPECT_EQ(zelnor::base::utf8SequenceAt(c.bytes, codePoint), c.length);
        // After a refusal nothing is asked of the code point, so only the length is compared.
        if (c.length > 0) {
            EXPECT_EQ(codePoint, c.codePoint);
        }
    }
}

// A text sliced in 16-bit units can end or begin in the middle of a pair; only such halves become
// U+FFFD, and toUtf8 must agree, since the two workbook formats take different routes.
TEST(LoneSurrogates, OnlyHalvesOfNoPairBecomeTheReplacementCharacter) {
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string replaced;
    };
    // In the case of two high halves the first is followed by no low one and is replaced alone;
    // the second still forms a pair with the low half.
    const Case cases[] = {
        {"no surrogate", u"plain", u"plain"},
        {"empty", u"", u""},
        {"a whole pair", u"a\U0001F600b", u"a\U0001F600b"},
        {"a high half at the end", u"ab\xD83D", u"ab\uFFFD"},
        {"a low half at the start",
         u"\xDE00"
         u"ab",
         u"\uFFFD"
         u"ab"},
        {"a high half before a letter", u"a\xD83Dz", u"a\uFFFDz"},
        {"two high halves before a low one", u"\xD83D\xD83D\xDE00", u"\uFFFD\U0001F600"},
        {"a pair and then a low half", u"\U0001F600\xDE00", u"\U0001F600\uFFFD"},
        {"a low half before a high one", u"\xDE00\xD83D", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The replacement works in place, so it gets a copy; toUtf8 below needs the text with its
        // lone halves still in it.
        std::u16string text = c.text;
        EXPECT_EQ(zelnor::base::holdsLoneSurrogate(text), text != c.replaced);
        zelnor::base::replaceLoneSurrogates(text);
        EXPECT_EQ(text, c.replaced);
        EXPECT_EQ(zelnor::base::toUtf8(c.text), zelnor::base::toUtf8(c.replaced));
    }
}
