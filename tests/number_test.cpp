// Number conversion: which tokens are numbers, their values modulo 2^32, and the 16 bits kept.
#include "settings/number.h"
#include "support/printable.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace qel {
namespace {

// One token and what converting it must give. The last field is the low 16 bits read as a signed
// number: 123456789 is 75BCD15 in hexadecimal, its low half CD15 is 52501, and 52501 - 65536 is
// -13035.
struct NumberCase {
    std::string text;
    bool ok;
    std::int64_t value; // as a signed 32-bit number; unused when not ok
    Cell kept;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter when a case
// fails.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << test::quoted(c.text); }

class NumberTest : public ::testing::TestWithParam<NumberCase> { };

TEST_P(NumberTest, ConvertsAsTheSettingsReaderSeesIt)
{
    const NumberCase& c = GetParam();
    const Conversion result = TEXT_TO_INTEGER(c.text);
    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
        // The cast turns the 32-bit pattern into a signed number before the comparison:
        // "4294967295" yields all ones, which the table lists as -1.
        EXPECT_EQ(static_cast<std::int32_t>(result.value), c.value);
        EXPECT_EQ(low_cell(result.value), c.kept);
    }
    // The radix is a global the conversions share, so it must be 10 again after rejected tokens
    // such as "GH" as well as accepted ones; otherwise later decimal conversions would read their
    // digits in the wrong base.
    EXPECT_EQ(NUMBER_BASE, 10);
}

// An upper-case H at the end selects hexadecimal. One period is passed over, not treated as a
// fraction, so "1.5" is 15, but a second one fails. Text with no digits counts as zero, yet a bare
// sign fails, with or without the H, while "-." is accepted.
const NumberCase NUMBER_CASES[] = {
    { "12", true, 12, 12 },
    { "-12", true, -12, -12 },
    { "+7", true, 7, 7 },
    { "007", true, 7, 7 },
    { "-0", true, 0, 0 },
    { "7FH", true, 127, 127 },
    { "-7FH", true, -127, -127 },
    { "AH", true, 10, 10 },
    { "12H", true, 18, 18 },
    { "FFFFH", true, 65535, -1 },
    { "0H", true, 0, 0 },
    { "H", true, 0, 0 },
    { "", true, 0, 0 },
    { ".", true, 0, 0 },
    { "-.", true, 0, 0 },
    { "1.5", true, 15, 15 },
    { "12.", true, 12, 12 },
    { ".5", true, 5, 5 },
    { "7F.H", true, 127, 127 },
    { "32768", true, 32768, -32768 },
    { "65536", true, 65536, 0 },
    { "70000", true, 70000, 4464 },
    { "123456789", true, 123456789, -13035 },
    { "4294967295", true, -1, -1 },
    { "4294967296", true, 0, 0 },
    { "-65535", true, -65535, 1 },
    { "7fH", false, 0, 0 },
    { "7Fh", false, 0, 0 },
    { "A", false, 0, 0 },
    { "HH", false, 0, 0 },
    { "GH", false, 0, 0 },
    { "-H", false, 0, 0 },
    { "-", false, 0, 0 },
    { "+", false, 0, 0 },
    { "12x", false, 0, 0 },
    { "5-", false, 0, 0 },
    { "1.2.3", false, 0, 0 },
    { "--1", false, 0, 0 },
    { "+-1", false, 0, 0 },
    { "1,000", false, 0, 0 },
    { " 12", false, 0, 0 },
    { "12 ", false, 0, 0 },
    { "\t12", false, 0, 0 },
    { "12;", false, 0, 0 },
    { "ffH", false, 0, 0 },
    { "1:", false, 0, 0 },
    { "@H", false, 0, 0 },
    { std::string("1\0", 2), false, 0, 0 },
    { "\xB1", false, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Numbers, NumberTest, ::testing::ValuesIn(NUMBER_CASES));

// Every character's digit value in both radixes the program uses.
TEST(DigitValue, KnowsOnlyDigitsAndUpperCaseHexLetters)
{
    for (int character = 0; character < 256; ++character) {
        // -1 is the expected answer for a character that is no digit in the radix.
        int decimal = -1;
        int hexadecimal = -1;
        if (character >= '0' && character <= '9')
            decimal = hexadecimal = character - '0';
        if (character >= 'A' && character <= 'F')
            hexadecimal = character - 'A' + 10;
        const auto byte = static_cast<std::uint8_t>(character);
        EXPECT_EQ(DIGIT_VALUE(byte), decimal) << "character " << character;
        // DIGIT_VALUE takes its radix from the global, so each byte is asked about twice. The
        // radix must return to 10 before the next pass, whose first check expects decimal.
        NUMBER_BASE = 16;
        EXPECT_EQ(DIGIT_VALUE(byte), hexadecimal) << "character " << character;
        NUMBER_BASE = 10;
    }
}

TEST(DigitsToInteger, ReadsNoCharacterBeyondItsCount)
{
    // The bytes after the count would make each text fail, or give another value.
    const char twelve_then_junk[] = "12x";
    const Conversion twelve = DIGITS_TO_INTEGER(twelve_then_junk, 2);
    EXPECT_TRUE(twelve.ok);
    EXPECT_EQ(twelve.value, 12u);

    const char sign_then_digit[] = "-5";
    // With a count of 1 only the sign is seen, and a sign without digits is no number, although
    // the next byte would complete "-5".
    EXPECT_FALSE(DIGITS_TO_INTEGER(sign_then_digit, 1).ok);

    const Conversion empty = DIGITS_TO_INTEGER(sign_then_digit, 0);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.value, 0u);
}

TEST(TextToInteger, PutsBackTheRadixItFound)
{
    NUMBER_BASE = 10;
    // This token ends in H but fails at the G, so it checks the radix after a failure; "FFH" below
    // checks it after a success.
    EXPECT_FALSE(TEXT_TO_INTEGER("GH").ok);
    EXPECT_EQ(NUMBER_BASE, 10);
    EXPECT_TRUE(TEXT_TO_INTEGER("FFH").ok);
    EXPECT_EQ(NUMBER_BASE, 10);
}

// Values around every limit of 16 and 32 bits, written by the C library in decimal and in
// hexadecimal, with and without a sign, read back modulo 2^32.
TEST(TextToInteger, AgreesWithTheLibraryAroundEveryLimit)
{
    const std::uint64_t limits[] = { 0, 255, 256, 32767, 32768, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
        0x100000000, 0xFFFFFFFFFFFF };
    char text[64];
    for (const std::uint64_t limit : limits) {
        for (std::int64_t delta = -3; delta <= 3; ++delta) {
            // A negative delta becomes a huge unsigned number, and the sum wraps round to limit -
            // 3 and so on. Only the limit 0 would fall below zero, and the next check skips those.
            const std::uint64_t magnitude = limit + static_cast<std::uint64_t>(delta);
            if (delta < 0 && limit < static_cast<std::uint64_t>(-delta))
                continue;
            // The expected value keeps the low 32 bits: 0x100000002 becomes 2. A minus sign
            // negates within the same 32 bits, so 65535 becomes 0xFFFF0001.
            const auto wrapped = static_cast<std::uint32_t>(magnitude);
            const struct {
                const char* format;
                std::uint32_t value;
            } forms[] = {
                { "%" PRIu64, wrapped },
                { "+%" PRIu64, wrapped },
                { "-%" PRIu64, 0u - wrapped },
                { "%" PRIX64 "H", wrapped },
                { "-%" PRIX64 "H", 0u - wrapped },
                { "0%" PRIX64 ".H", wrapped },
            };
            for (const auto& form : forms) {
                std::snprintf(text, sizeof text, form.format, magnitude);
                const Conversion result = TEXT_TO_INTEGER(text);
                EXPECT_TRUE(result.ok) << text;
                EXPECT_EQ(result.value, form.value) << text;
            }
        }
    }
    EXPECT_EQ(NUMBER_BASE, 10);
}

// The reader skips a line without converting its word when the word's first character rules a
// number out; that must never skip a word the conversion would accept.
TEST(NumberStart, ACharacterThatCannotStartANumberStartsNoText)
{
    // The tails give each possible first character a way to succeed: a digit needs none, the
    // letters A to F need the H, and a sign needs something like "1" after it.
    const char* const tails[] = { "", "H", "0", "1", "12", "FH", "1H", ".", ".H", "5.", "-1", "AH", "7F.H", "h" };
    for (int first = 0; first < 256; ++first) {
        const char character = static_cast<char>(first);
        bool some_text_converts = false;
        for (const char* tail : tails) {
            const std::string text = std::string(1, character) + tail;
            some_text_converts = some_text_converts || TEXT_TO_INTEGER(text).ok;
        }
        // Checked both ways: a refused character must fail with every tail, and an admitted one
        // must convert with at least one, so the quick test can be neither too strict nor
        // needlessly loose.
        if (!can_start_number(character))
            EXPECT_FALSE(some_text_converts) << "first character " << first;
        else
            EXPECT_TRUE(some_text_converts) << "first character " << first << " never starts a number";
    }
    EXPECT_EQ(NUMBER_BASE, 10);
}

} // namespace
} // namespace qel
