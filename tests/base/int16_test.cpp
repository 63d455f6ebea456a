/*
 * Pins down how text becomes a 16-bit integer and what happens at the edges of the range. Halves
 * round to the even neighbour, and text that cannot be converted is told apart by its error, as no
 * number or as one out of range. Counting past either end must throw and leave the variable as it
 * was.
 */
#include "base/int16.h"
#include "base/run_error.h"
#include "tests/support/error_of.h"

#include <gtest/gtest.h>

using namespace zelnor::base;

using zelnor::test::errorOf;

TEST(Int16, ConvertsNumbersAsTheClassicRuntimeDoes) {
    const std::pair<const char*, Int16> cases[] = {
        {"3", 3},
        {"  -12 ", -12},
        {"+7", 7},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"1e2", 100},
        {"32767", 32767},
        {"-32768", -32768},
        {"32767.4", 32767},
        {".5", 0},
        {"007", 7},
        // Below the smallest double: read as 0, whether from_chars still gives a denormal or not.
        {"1e-320", 0},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"0.0001e-399", 0},
        {"123456e-405", 0},
        {"0e-99999", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseInt16(text), expected) << text;
    EXPECT_EQ(parseInt16(std::u16string_view(u"42")), 42);
}

TEST(Int16, TextThatIsNoNumberIsError13AndOutOfRangeIsError6) {
    for (const char* text : {"", " ", "abc", "1x", "--1", "1e", "."})
        EXPECT_EQ(errorOf([&] { parseInt16(text); }), int(ErrorNumber::TypeMismatch)) << text;
    // Rounding comes before the range check: 32767.5 goes to the even 32768 and overflows, while
    // 32767.4 above still fits. "0.001e312" is 1e309, more than a double can hold.
    for (const char* text : {"32768", "-32769", "32767.5", "1e9", "1e400", "0.001e312", "-1e99999"})
        EXPECT_EQ(errorOf([&] { parseInt16(text); }), int(ErrorNumber::Overflow)) << text;
}

TEST(Int16, CountingPastTheRangeIsAnOverflowAndLeavesTheValue) {
    Int16 value = 32767;
    EXPECT_THROW(increment(value), RunError);
    EXPECT_EQ(value, 32767);
    value = -32768;
    EXPECT_THROW(decrement(value), RunError);
    EXPECT_EQ(value, -32768);
    EXPECT_THROW(toInt16(32768), RunError);
}
