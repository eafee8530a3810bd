// The in-memory host keeps the file services' contract, which every test of the job relies on.
#include "platform/memory/memory_files.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

std::string read_some(MemoryFiles& files, int handle, int count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const int got = files.READ_FILE(handle, reinterpret_cast<std::uint8_t*>(bytes.data()), count);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

std::string counting_bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<char>(k);
    return bytes;
}

TEST(MemoryFiles, NamesLoseTheirLeadingBlanksOnly)
{
    MemoryFiles files;
    files.put("QELSET.DAT", "x");
    EXPECT_GE(files.OPEN_FILE("  QELSET.DAT", READ_ONLY), 0);
    EXPECT_EQ(files.OPEN_FILE("QELSET.DAT ", READ_ONLY), FAILED);
    EXPECT_EQ(files.OPEN_FILE("MISSING", READ_ONLY), FAILED);
    for (const char* name : { "", "   " }) {
        EXPECT_EQ(files.OPEN_FILE(name, READ_ONLY), FAILED) << '"' << name << '"';
        EXPECT_EQ(files.CREATE_FILE(name, 0), FAILED) << '"' << name << '"';
    }
    EXPECT_EQ(files.opened.front(), "QELSET.DAT");
}

TEST(MemoryFiles, CreateCutsAnExistingFileAtOnce)
{
    MemoryFiles files;
    files.put("KOQEL.SYS", std::string(1000, 'o'));
    const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(files.content("KOQEL.SYS"), "");
    EXPECT_EQ(files.CLOSE_FILE(handle), 0);
    EXPECT_EQ(files.content("KOQEL.SYS"), "");
}

TEST(MemoryFiles, ReadsGiveWhatIsLeftThenZero)
{
    MemoryFiles files;
    files.put("F", "0123456789");
    const int handle = files.OPEN_FILE("F", READ_ONLY);
    EXPECT_EQ(read_some(files, handle, 255), "0123456789");
    EXPECT_EQ(read_some(files, handle, 255), "");
    std::uint8_t buffer[255];
    EXPECT_EQ(files.READ_FILE(handle, buffer, 255), 0);
}

TEST(MemoryFiles, SeeksMoveTheNextRead)
{
    MemoryFiles files;
    files.put("F", counting_bytes(300));
    const int handle = files.OPEN_FILE("F", READ_ONLY);
    EXPECT_EQ(read_some(files, handle, 255).size(), 255u);
    EXPECT_EQ(files.SEEK_FILE(handle, -200, FROM_CURRENT), 55);
    EXPECT_EQ(read_some(files, handle, 1), std::string(1, '\x37'));
    EXPECT_EQ(files.SEEK_FILE(handle, -1, FROM_END), 299);
    EXPECT_EQ(files.SEEK_FILE(handle, 7, FROM_START), 7);
    EXPECT_EQ(files.SEEK_FILE(handle, -8, FROM_CURRENT), FAILED);
}

TEST(MemoryFiles, HandlesNotOpenFailEveryOperation)
{
    MemoryFiles files;
    files.put("F", "abc");
    const int handle = files.OPEN_FILE("F", READ_ONLY);
    ASSERT_EQ(files.CLOSE_FILE(handle), 0);
    std::uint8_t byte = 0;
    for (const int closed : { FAILED, handle, 0, 1, 2 }) {
        EXPECT_EQ(files.READ_FILE(closed, &byte, 1), FAILED) << closed;
        EXPECT_EQ(files.WRITE_FILE(closed, &byte, 1), FAILED) << closed;
        EXPECT_EQ(files.SEEK_FILE(closed, 0, FROM_CURRENT), FAILED) << closed;
        EXPECT_EQ(files.CLOSE_FILE(closed), FAILED) << closed;
    }
    EXPECT_EQ(files.content("F"), "abc");
}

TEST(MemoryFiles, AFullDiskMakesWritesShort)
{
    MemoryFiles files;
    files.free_space = 3;
    const int handle = files.CREATE_FILE("F", 0);
    const std::uint8_t bytes[] = { 1, 2, 3, 4, 5 };
    EXPECT_EQ(files.WRITE_FILE(handle, bytes, 5), 3);
    EXPECT_EQ(files.WRITE_FILE(handle, bytes, 5), 0);
    EXPECT_EQ(files.content("F"), "\x01\x02\x03");
}

TEST(MemoryFiles, AFileOpenedForReadingIsNotWritten)
{
    MemoryFiles files;
    files.put("F", "abc");
    files.files["F"].read_only = true;
    EXPECT_EQ(files.OPEN_FILE("F", READ_WRITE), FAILED);
    EXPECT_EQ(files.CREATE_FILE("F", 0), FAILED);
    const int handle = files.OPEN_FILE("F", READ_ONLY);
    const std::uint8_t byte = 'x';
    EXPECT_EQ(files.WRITE_FILE(handle, &byte, 1), FAILED);
    EXPECT_EQ(files.content("F"), "abc");
}

} // namespace
} // namespace qel
