// Console output: every character and every text is one write of exactly its bytes.
#include "control/go.h"
#include "support/memory_host.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

struct Written {
    std::string output;
    std::size_t writes;
};

// Runs the given callable against a fresh in-memory device and copies out the bytes and the write
// count before that device goes out of scope, so no test sees another's output.
template <typename Print> Written printed(Print print)
{
    MemoryConsole device;
    Console console { device };
    print(console);
    return { device.output, device.writes };
}

TEST(Console, NewLineIsCrThenLfInTwoWrites)
{
    const Written written = printed([](Console& console) { CR(console); });
    EXPECT_EQ(written.output, "\r\n");
    EXPECT_EQ(written.writes, 2u);
}

TEST(Console, CountedTextIsOneWriteWithoutItsLength)
{
    const Written written = printed([](Console& console) { PRINT_COUNTED(console, NOT_FOUND_MESSAGE); });
    EXPECT_EQ(written.output, "QELSET.DAT Not Found.");
    EXPECT_EQ(written.writes, 1u);
}

TEST(Console, ACharacterIsItsLowByte)
{
    // 0x141 loses its high byte and leaves 0x41, 'A'; -1 leaves 0xFF; 0 still goes out as a NUL
    // byte.
    const Written written = printed([](Console& console) {
        PUT_CHAR(console, 0x141);
        PUT_CHAR(console, -1);
        PUT_CHAR(console, 0);
    });
    // The explicit length 3 keeps the trailing NUL, at which a plain literal comparison would
    // stop.
    EXPECT_EQ(written.output, std::string("A\xFF\0", 3));
    EXPECT_EQ(written.writes, 3u);
}

TEST(Console, TextGoesOutUntranslated)
{
    // Length 8 takes in the embedded NUL and the '$' after it, so output that ended at either
    // character would fail here.
    const std::string text("a\nb\r\tc\0$", 8);
    const Written written = printed([&](Console& console) {
        PUT_TEXT(console, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    });
    EXPECT_EQ(written.output, text);
    EXPECT_EQ(written.writes, 1u);
}

// The exact bytes, written out here rather than built from the program's own texts.
TEST(Messages, ReachTheConsoleByteForByte)
{
    test::MemoryHost banner;
    SIGNON(banner.job);
    EXPECT_EQ(banner.console.output, "\r\n\r\nCOMPILING QELSET.DAT\r\n");
    // Three line ends at two writes each, plus one write for the text, make 7.
    EXPECT_EQ(banner.console.writes, 7u);

    const struct {
        void (*report)(Job&);
        const char* output;
    } endings[] = {
        { REPORT_SUCCESS, "\r\nQEL table successfully updated.\r\n\r\n" },
        { REPORT_FAILURE, "\r\nError reading QELSET.DAT - QEL table unchanged.\r\n\r\n" },
        { [](Job& job) { OPEN_SETTINGS(job); }, "\r\nQELSET.DAT Not Found.\r\n\r\n" },
    };
    for (const auto& ending : endings) {
        // A new host for each ending starts the output and the write count from nothing.
        test::MemoryHost host;
        ending.report(host.job);
        EXPECT_EQ(host.console.output, ending.output);
        EXPECT_EQ(host.console.writes, 7u);
    }
}

} // namespace
} // namespace qel
