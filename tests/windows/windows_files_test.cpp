// The Windows host's file services on real files under the system: every byte read as it is, the
// read-ahead's moves back, and the staged replacement with each way it can fail.
#include "platform/windows/host_files.h"

#include "windows/windows_support.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::windows::test {

namespace {

// Exercises WindowsFiles on real files, each test in a scratch folder of its own. Reading tests
// compare bytes and positions after moves back. Writing tests follow the staged replacement:
// CREATE_FILE gives a handle to a new file beside the old one, WRITE_FILE fills it, and CLOSE_FILE
// puts it in the old one's place, so a refusal can come at the create or at the close. The probe
// program is the other process that holds a table open.
const fs::path PROBE = built_program(WINDOWS_PROBE_PROGRAM);

// Bytes that depend on position and seed. The first term alone repeats every 256 bytes; at / 253
// shifts it, so that a block lost or given twice shows. With seed 1, byte 0 is 13 and byte 256 is
// 14.
std::string bytes_of(int count, unsigned seed)
{
    std::string bytes;
    for (int at = 0; at < count; ++at)
        bytes += static_cast<char>((at * 7 + seed * 13 + at / 253) & 0xFF);
    return bytes;
}

// A name for the host: a counted string, here the path of a file in the scratch folder.
std::string host_name(const fs::path& path) { return path.string(); }

// Members are destroyed in reverse order, so files goes before folder, whose destructor removes
// the files on disk.
struct FilesTest : ::testing::Test {
    ScratchFolder folder;
    WindowsFiles files;

    // Reads on from the current position until a read gives 0 or fails. A failure is not reported
    // apart: it shows as missing bytes in the caller's comparison.
    std::string read_all(int handle)
    {
        std::string bytes;
        std::uint8_t buffer[255];
        for (int got; (got = files.READ_FILE(handle, buffer, 255)) > 0;)
            bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        return bytes;
    }
    int write(int handle, std::string_view bytes)
    {
        return files.WRITE_FILE(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), int(bytes.size()));
    }
};

TEST_F(FilesTest, ReadsEveryByteAsItIs)
{
    // A 1Ah byte is no end of file, and no line end is changed or dropped.
    const std::string bytes = std::string("-1\r\n\x1A 7\r\n\n\r\r\n", 13) + '\0' + "\xFF\x1A";
    // Sixteen bytes in all: the counted 13, a NUL added as a character because a literal taken
    // without a length would stop at it, and two more after it.
    write_bytes(folder / "QELSET.DAT", bytes);
    const int handle = files.OPEN_FILE(host_name(folder / "QELSET.DAT"), READ_ONLY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle), bytes);
    std::uint8_t byte;
    // At the end a read gives 0, which is not FAILED.
    EXPECT_EQ(files.READ_FILE(handle, &byte, 1), 0);
    EXPECT_EQ(files.CLOSE_FILE(handle), 0);
    // The first close gives the handle up, so a second one has to be refused.
    EXPECT_EQ(files.CLOSE_FILE(handle), FAILED);
}

TEST_F(FilesTest, MovesBackWithinWhatWasReadAndBeyondIt)
{
    write_bytes(folder / "F", bytes_of(300, 1));
    const int handle = files.OPEN_FILE(host_name(folder / "F"), READ_ONLY);
    std::uint8_t buffer[255];
    ASSERT_EQ(files.READ_FILE(handle, buffer, 255), 255);
    // The read left the position at 255, and 255 - 200 = 55. The next byte read must be byte 55 of
    // the file, which shows that the read-ahead moved along with the position.
    EXPECT_EQ(files.SEEK_FILE(handle, -200, FROM_CURRENT), 55);
    ASSERT_EQ(files.READ_FILE(handle, buffer, 1), 1);
    EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(bytes_of(300, 1)[55]));
    // Counted from the end of the 300 bytes, 300 - 10 = 290, so the read of 255 below finds only
    // 10.
    EXPECT_EQ(files.SEEK_FILE(handle, -10, FROM_END), 290);
    EXPECT_EQ(files.READ_FILE(handle, buffer, 255), 10);
    // A position before the start of the file is refused.
    EXPECT_EQ(files.SEEK_FILE(handle, -1, FROM_START), FAILED);
    files.CLOSE_FILE(handle);
}

TEST_F(FilesTest, ALongFileReadAsTheLineReaderDoesGivesEveryByteOnce)
{
    // Reads of 255 bytes and moves back by up to 250, across many refills of the read-ahead.
    const std::string bytes = bytes_of(300000, 2);
    write_bytes(folder / "F", bytes);
    const int handle = files.OPEN_FILE(host_name(folder / "F"), READ_ONLY);
    std::string seen;
    const std::uint8_t* block = nullptr;
    std::uint8_t buffer[255];
    for (int step = 0;; ++step) {
        // The bytes are taken from block, which the call sets, and not from buffer.
        const int got = files.read_file_block(handle, buffer, 255, block);
        ASSERT_GE(got, 0);
        if (got == 0)
            break;
        // A full read keeps 5 to 250 bytes and gives the rest back: step 0 keeps 5 and moves back
        // 250, step 245 keeps 250 and moves back 5. At least 5 are kept, so the loop always gets
        // on; a short read is the file's end and is kept whole.
        const int kept = got < 255 ? got : 5 + step % 246;
        seen.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(kept));
        files.SEEK_FILE(handle, kept - got, FROM_CURRENT);
    }
    EXPECT_EQ(seen.size(), bytes.size());
    // Compared as a truth value, so that a failure does not print 300000 bytes.
    EXPECT_TRUE(seen == bytes);
    files.CLOSE_FILE(handle);
}

TEST_F(FilesTest, NoFileAndNoNameAndNoHandleFail)
{
    // A folder of the settings file's name must not open as a file.
    fs::create_directory(folder / "QELSET.DAT");
    std::uint8_t byte = 0;
    for (const std::string& name :
        { host_name(folder / "MISSING"), host_name(folder / "QELSET.DAT"), std::string(), std::string("   ") })
        EXPECT_EQ(files.OPEN_FILE(name, READ_ONLY), FAILED) << name;
    EXPECT_EQ(files.CREATE_FILE("", 0), FAILED);
    // Nothing has been opened in this test, so no number is a valid handle, whether negative,
    // small or far out of range.
    for (int handle : { -1, 0, 1, 5, 1000 }) {
        EXPECT_EQ(files.READ_FILE(handle, &byte, 1), FAILED);
        EXPECT_EQ(files.WRITE_FILE(handle, &byte, 1), FAILED);
        EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_START), FAILED);
        EXPECT_EQ(files.CLOSE_FILE(handle), FAILED);
    }
}

TEST_F(FilesTest, LeadingBlanksAreDropped)
{
    write_bytes(folder / "QELSET.DAT", "x");
    const int handle = files.OPEN_FILE("  " + host_name(folder / "QELSET.DAT"), READ_ONLY);
    EXPECT_GE(handle, 0);
    files.CLOSE_FILE(handle);
}

TEST_F(FilesTest, ACreatedFileReplacesTheOldOneOnlyWhenClosed)
{
    write_bytes(folder / "KOQEL.SYS", std::string(1000, 'o'));
    const int handle = files.CREATE_FILE(host_name(folder / "KOQEL.SYS"), 0);
    ASSERT_GE(handle, 0);
    // The write goes to the staged file only; until the close, a reader of KOQEL.SYS still finds
    // the old 1000 bytes.
    EXPECT_EQ(write(handle, bytes_of(195, 3)), 195);
    EXPECT_EQ(read_bytes(folder / "KOQEL.SYS"), std::string(1000, 'o'));
    EXPECT_EQ(entries(folder.path()).size(), 2u) << "the staged file beside the old one";
    // The close does the replacing: the new bytes take the old name and the staged file's own name
    // is gone.
    EXPECT_EQ(files.CLOSE_FILE(handle), 0);
    EXPECT_EQ(read_bytes(folder / "KOQEL.SYS"), bytes_of(195, 3));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "KOQEL.SYS" });
}

TEST_F(FilesTest, AHiddenTableStaysHidden)
{
    write_bytes(folder / "KOQEL.SYS", "old");
    ::SetFileAttributesW((folder / "KOQEL.SYS").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const int handle = files.CREATE_FILE(host_name(folder / "KOQEL.SYS"), 0);
    write(handle, "new");
    ASSERT_EQ(files.CLOSE_FILE(handle), 0);
    const DWORD attributes = ::GetFileAttributesW((folder / "KOQEL.SYS").c_str());
    // Only these two bits are compared, as the system may set others, such as the archive bit.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
        DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(read_bytes(folder / "KOQEL.SYS"), "new");
}

// Each way the replacement can fail leaves the old table and nothing beside it.
struct Refusal {
    const char* name;
    bool create_fails; // refused at once, or only when the handle is closed
    void (*arrange)(const fs::path& table);
};

const Refusal REFUSALS[] = {
    { "ReadOnlyAttribute", true, [](const fs::path& table) { set_read_only(table, true); } },
    { "FolderOfThatName", true,
        [](const fs::path& table) {
            // The file has to go first, as a folder cannot be made under a name that is taken.
            fs::remove(table);
            fs::create_directory(table);
        } },
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside that of FilesTest.
struct RefusalTest : FilesTest, ::testing::WithParamInterface<Refusal> { };

TEST_P(RefusalTest, LeavesTheOldTableAndNothingBesideIt)
{
    const fs::path table = folder / "KOQEL.SYS";
    write_bytes(table, "old table");
    GetParam().arrange(table);
    // Listed after arrange, so that the comparison below finds only what CREATE_FILE itself left
    // behind.
    const std::vector<std::string> before = entries(folder.path());
    const int handle = files.CREATE_FILE(host_name(table), 0);
    EXPECT_EQ(handle, FAILED);
    EXPECT_EQ(entries(folder.path()), before);
    // In the folder case there is no old table to read.
    if (fs::is_regular_file(table)) {
        EXPECT_EQ(read_bytes(table), "old table");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusalTest, ::testing::ValuesIn(REFUSALS),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(FilesTest, AReadOnlyAttributeSetWhileTheTableIsWrittenStillHolds)
{
    // Wine's move would replace the file; the attribute is asked again before the move.
    const fs::path table = folder / "KOQEL.SYS";
    write_bytes(table, "old table");
    const int handle = files.CREATE_FILE(host_name(table), 0);
    ASSERT_GE(handle, 0);
    write(handle, "new table");
    // Set after the create has succeeded, so only the close can notice it.
    set_read_only(table, true);
    const ULONGLONG before = ::GetTickCount64();
    EXPECT_EQ(files.CLOSE_FILE(handle), FAILED);
    EXPECT_LT(::GetTickCount64() - before, 500u) << "a read-only table is refused at once, not tried again";
    EXPECT_EQ(read_bytes(table), "old table");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "KOQEL.SYS" });
}

TEST_F(FilesTest, ATableHeldOpenByAnotherProgramIsLeftAsItWas)
{
    const fs::path table = folder / "KOQEL.SYS";
    write_bytes(table, "old table");
    // The short name works because the probe runs in the scratch folder.
    Child holder(PROBE, folder.path(), { L"hold", L"KOQEL.SYS" });
    // Without this wait the create could run before the probe has the file open, and the
    // replacement would succeed.
    ASSERT_TRUE(holder.wait_for_error_text("held"));
    const int handle = files.CREATE_FILE(host_name(table), 0);
    // Either step may refuse a table that is held open: a failed create is accepted, but after a
    // good one the close must fail.
    if (handle >= 0) {
        write(handle, "new table");
        EXPECT_EQ(files.CLOSE_FILE(handle), FAILED);
    }
    holder.end_now(); // the table can be read again
    EXPECT_EQ(read_bytes(table), "old table");
    // The staged file, if one was made, must be gone after the failed close.
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "KOQEL.SYS" });
}

} // namespace

} // namespace qel::windows::test
