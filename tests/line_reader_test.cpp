// The line reader: CR LF lines through a 255-byte window, the file position as its only cursor,
// and the first blank-delimited token of a line.
#include "platform/memory/memory_files.h"
#include "settings/line_reader.h"
#include "support/printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

struct Call {
    std::optional<std::string> line; // none when no line is given
    std::int32_t position;           // the file position after the call
};

struct LineCase {
    const char* name;
    std::string content;
    std::vector<Call> calls;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineReaderTest : public ::testing::TestWithParam<LineCase> { };

TEST_P(LineReaderTest, GivesTheLinesOfTheBytes)
{
    const LineCase& c = GetParam();
    MemoryFiles files;
    files.put("F", c.content);
    const int handle = files.OPEN_FILE("F", READ_ONLY);
    ASSERT_GE(handle, 0);
    for (std::size_t k = 0; k < c.calls.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k + 1));
        const std::size_t reads_before = files.read_calls;
        LineBuffer line;
        const LineRead read = READ_TEXT_LINE(files, handle, line);
        EXPECT_EQ(files.read_calls, reads_before + 1) << "one read per call";
        EXPECT_EQ(read.found, c.calls[k].line.has_value());
        if (read.found && c.calls[k].line) {
            EXPECT_EQ(std::string(line.text()), *c.calls[k].line);
        }
        EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_CURRENT), c.calls[k].position);
    }
}

const std::string LONGEST(253, 'a');
const std::string TOO_LONG(254, 'b');

INSTANTIATE_TEST_SUITE_P(Window, LineReaderTest,
    ::testing::Values( //
        LineCase { "ThreeShortLines", "one\r\ntwo\r\nthree\r\n",
            { { "one", 5 }, { "two", 10 }, { "three", 17 }, { std::nullopt, 17 }, { std::nullopt, 17 } } },
        LineCase { "LongestLine", LONGEST + "\r\nnext\r\n", { { LONGEST, 255 }, { "next", 261 } } },
        LineCase { "LineOneTooLong", TOO_LONG + "\r\nnext\r\n", { { std::nullopt, 255 } } },
        LineCase {
            "TooLongAfterAShortLine", "12\r\n" + TOO_LONG + "\r\n", { { "12", 4 }, { std::nullopt, 259 } } },
        LineCase { "EmptyLine", "\r\n", { { "", 2 }, { std::nullopt, 2 } } },
        LineCase { "EmptyFile", "", { { std::nullopt, 0 } } },
        LineCase { "LastLineWithoutCrLf", "one\r\ntwo", { { "one", 5 }, { std::nullopt, 8 } } },
        LineCase { "EndsWithALoneCr", "one\r\nx\r", { { "one", 5 }, { std::nullopt, 7 } } },
        LineCase { "LfAlone", "1\n2\n3\n", { { std::nullopt, 6 } } },
        LineCase { "CrAlone", "1\r2\r3\r", { { std::nullopt, 6 } } },
        LineCase { "LfAloneBeyondTheWindow", std::string(300, '\n') + "\r\n", { { std::nullopt, 255 } } },
        LineCase { "LfCrIsNoLineEnd", "a\n\rb\r\n", { { "a\n\rb", 6 } } },
        LineCase { "CrCrLf", "a\r\r\nb\r\n", { { "a\r", 4 }, { "b", 7 } } },
        LineCase { "CtrlZInsideALine", "a\032b\r\n", { { "a\032b", 5 }, { std::nullopt, 5 } } },
        LineCase { "CtrlZAfterTheLastLine", "a\r\n\x1A", { { "a", 3 }, { std::nullopt, 4 } } },
        LineCase { "NulAndHighBytes", std::string("\0\xFF\r\n", 4), { { std::string("\0\xFF", 2), 4 } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTextLine, GivesNoneWhenTheReadFails)
{
    MemoryFiles files;
    files.put("F", "one\r\n");
    const int handle = files.OPEN_FILE("F", READ_ONLY);
    files.reads_fail = true;
    LineBuffer line;
    const LineRead read = READ_TEXT_LINE(files, handle, line);
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.block_length, 0);
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_CURRENT), 0);
}

TEST(ReadTextLine, GivesNoneOnAHandleThatIsNotOpen)
{
    MemoryFiles files;
    LineBuffer line;
    EXPECT_FALSE(READ_TEXT_LINE(files, FAILED, line).found);
    EXPECT_FALSE(READ_TEXT_LINE(files, 7, line).found);
}

// The first CR LF among the bytes a read of the window gives, found the plain way; -1 when none.
int reference_line_end(const std::string& content)
{
    const std::size_t block = std::min<std::size_t>(content.size(), LINE_WINDOW);
    for (std::size_t k = 0; k + 1 < block; ++k) {
        if (content[k] == '\r' && content[k + 1] == '\n')
            return static_cast<int>(k);
    }
    return -1;
}

// Files of CR, LF and one other byte, of every length up to past the window, against the plain
// search. The line buffer is full of CR LF before each read, so a search that strays past the
// bytes read would find a line end there.
TEST(ReadTextLine, FindsTheFirstCrLfWithinTheBytesRead)
{
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const char alphabet[] = { '\r', '\n', 'a', '\r', 'a', 'a', 'a', 'a' };
    for (int round = 0; round < 4000; ++round) {
        const std::size_t size = 1 + next() % 300;
        std::string content;
        for (std::size_t k = 0; k < size; ++k)
            content += alphabet[next() % (round % 2 ? 8 : 3)];
        MemoryFiles files;
        files.put("F", content);
        const int handle = files.OPEN_FILE("F", READ_ONLY);
        LineBuffer line;
        for (std::size_t k = 0; k < sizeof line.bytes; ++k)
            line.bytes[k] = k % 2 ? '\n' : '\r';
        const LineRead read = READ_TEXT_LINE(files, handle, line);
        const int end = reference_line_end(content);
        ASSERT_EQ(read.found, end >= 0) << "round " << round;
        const int block = static_cast<int>(std::min<std::size_t>(size, LINE_WINDOW));
        EXPECT_EQ(read.block_length, block);
        if (read.found) {
            EXPECT_EQ(std::string(line.text()), content.substr(0, static_cast<std::size_t>(end)));
            EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_CURRENT), end + 2);
        } else {
            EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_CURRENT), block);
        }
    }
}

// Each line-end search the build can select, whatever the machine running the tests has, on
// blocks of CR, LF and one other byte of every length up to the window's, against the plain
// search. Bytes past the length are CR LF, so a search that strays beyond it finds a line end there.
TEST(FindLineEnd, EveryVariantFindsTheFirstCrLfWithinTheLength)
{
    struct Variant {
        const char* name;
        int (*find)(const std::uint8_t*, int);
    };
    const Variant variants[]
        = { { "plain", find_line_end_plain },
#if defined(__SSE2__)
              { "sse2", find_line_end_sse2 },
#endif
          };
    std::uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const char alphabet[] = { '\r', '\n', 'a' };
    for (int round = 0; round < 3000; ++round) {
        const int length = static_cast<int>(next() % (LINE_WINDOW + 1));
        std::uint8_t block[LINE_WINDOW + 2];
        for (int k = length; k < LINE_WINDOW + 2; ++k)
            block[k] = (k - length) % 2 ? '\n' : '\r';
        for (int k = 0; k < length; ++k)
            block[k] = static_cast<std::uint8_t>(alphabet[next() % (round % 3 + 1)]);
        const int expected = reference_line_end(
            std::string(reinterpret_cast<const char*>(block), static_cast<std::size_t>(length)));
        for (const Variant& variant : variants)
            ASSERT_EQ(variant.find(block, length), expected)
                << variant.name << ", round " << round << ", length " << length;
    }
}

// Every line length the window holds, so the line end falls at every offset of the block.
TEST(ReadTextLine, GivesALineOfEveryLengthUpToTheLongest)
{
    for (int length = 0; length <= LONGEST_LINE + 1; ++length) {
        MemoryFiles files;
        files.put("F", std::string(static_cast<std::size_t>(length), '\r') + "\r\nnext\r\n");
        const int handle = files.OPEN_FILE("F", READ_ONLY);
        LineBuffer line;
        const LineRead read = READ_TEXT_LINE(files, handle, line);
        // A run of CRs before the CR LF belongs to the line.
        EXPECT_EQ(read.found, length <= LONGEST_LINE) << "length " << length;
        if (read.found) {
            EXPECT_EQ(line.text().size(), static_cast<std::size_t>(length));
            EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_CURRENT), length + 2);
        }
    }
}

struct TokenCase {
    std::string text;
    std::string token;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << test::quoted(c.text); }

class FirstTokenTest : public ::testing::TestWithParam<TokenCase> { };

TEST_P(FirstTokenTest, IsDelimitedByTheBlankAlone)
{
    EXPECT_EQ(FIRST_TOKEN(GetParam().text, ' '), GetParam().token);
}

const TokenCase TOKEN_CASES[] = {
    { "   12 and more text", "12" },
    { "12", "12" },
    { "12 ", "12" },
    { "", "" },
    { "     ", "" },
    { "\t12", "\t12" },
    { "12\tcomment", "12\tcomment" },
    { "12,13 14", "12,13" },
    { "-1 first section", "-1" },
    { std::string("\0 1", 3), std::string("\0", 1) },
    { "\xE9t\xE9 12", "\xE9t\xE9" },
};

INSTANTIATE_TEST_SUITE_P(Blank, FirstTokenTest, ::testing::ValuesIn(TOKEN_CASES));

TEST(FirstToken, TakesAnyDelimiter)
{
    EXPECT_EQ(FIRST_TOKEN("xx12x3", 'x'), "12");
    EXPECT_EQ(FIRST_TOKEN("12 3", ','), "12 3");
}

} // namespace
} // namespace qel
