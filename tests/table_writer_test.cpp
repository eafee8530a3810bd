// The table file update: create, one write of 195 bytes, close, and the flag that any failure sets.
#include "platform/memory/memory_files.h"
#include "table/table_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qel {
namespace {

// Runs WRITE_TABLE and the two flag routines on files held in memory. Each parameterised case
// prepares a MemoryFiles, runs the update from several earlier flag values and compares the flag
// and the file left behind. LoggingFiles records the calls themselves, so that the order create,
// write, close and the handle passed along can be checked, also after a failed create.
const std::string TABLE = "KOQEL.SYS";

// Byte k holds k + 1, so the 195 bytes run from 1 to 195 without a repeat, and a shifted, cut or
// repeated write shows in a comparison.
QelTable counting_table()
{
    QelTable table;
    for (std::size_t k = 0; k < TABLE_SIZE; ++k)
        table[k] = static_cast<std::uint8_t>(k + 1);
    return table;
}

std::string as_text(const QelTable& table) { return std::string(table.begin(), table.end()); }

struct WriterCase {
    const char* name;
    std::function<void(MemoryFiles&)> prepare;
    Cell update_failed;
    bool exists;
    std::string content; // of the table file afterwards, when it exists and is no directory
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriterCase. Without it the object's raw bytes would be printed into the test listing.
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

// Longer than the table: if the old file were not emptied first, 805 of these bytes would be left
// after the 195 new ones.
const std::string OLD_TABLE(1000, 'o');

std::vector<WriterCase> writer_cases()
{
    const std::string table = as_text(counting_table());
    return {
        { "NoTableFileYet", [](MemoryFiles&) {}, FALSE_FLAG, true, table },
        { "ReplacesALongerFile", [](MemoryFiles& files) { files.put(TABLE, OLD_TABLE); }, FALSE_FLAG, true,
            table },
        { "ExactlyRoomEnough", [](MemoryFiles& files) { files.free_space = TABLE_SIZE; }, FALSE_FLAG, true,
            table },
        { "ReadOnlyFile",
            [](MemoryFiles& files) {
                files.put(TABLE, OLD_TABLE);
                // The create is refused, so the old 1000 bytes are expected whole.
                files.files[TABLE].read_only = true;
            },
            TRUE_FLAG, true, OLD_TABLE },
        { "DirectoryOfThatName", [](MemoryFiles& files) { files.files[TABLE].directory = true; }, TRUE_FLAG, true,
            "" },
        { "RoomForPartOfTheTable",
            [](MemoryFiles& files) {
                files.put(TABLE, OLD_TABLE);
                // The 1000 bytes of the old file are not counted as room: the file is emptied, 100
                // of the 195 bytes fit, and the first 100 are expected to stay.
                files.free_space = 100;
            },
            TRUE_FLAG, true, table.substr(0, 100) },
        { "FullDisk",
            [](MemoryFiles& files) {
                files.put(TABLE, OLD_TABLE);
                // The create still succeeds and empties the old file, so what is left is an empty
                // file and not the old table.
                files.free_space = 0;
            },
            TRUE_FLAG, true, "" },
        { "CloseFails", [](MemoryFiles& files) { files.closes_fail = true; }, TRUE_FLAG, true, table },
    };
}

class WriterTest : public ::testing::TestWithParam<WriterCase> { };

TEST_P(WriterTest, LeavesTheFileAndTheFlagAsTheStepsLeftThem)
{
    const WriterCase& c = GetParam();
    MemoryFiles files;
    c.prepare(files);
    // exists is asked first because indexing files makes an entry for a missing name, which would
    // spoil the NoTableFileYet case.
    const bool directory = files.exists(TABLE) && files.files[TABLE].directory;
    // The result may not depend on what the flag held before: a case that succeeds has to turn
    // TRUE_FLAG and a leftover 5 into FALSE_FLAG as well.
    for (const Cell before : { FALSE_FLAG, TRUE_FLAG, Cell { 5 } }) {
        // A copy for each round, since a run changes the files; the next flag value must start
        // from the prepared state.
        MemoryFiles run = files;
        Cell update_failed = before;
        WRITE_TABLE(run, counting_table(), update_failed);
        EXPECT_EQ(update_failed, c.update_failed) << "flag before " << before;
        EXPECT_EQ(run.exists(TABLE), c.exists);
        if (directory) {
            EXPECT_TRUE(run.files[TABLE].directory);
        } else {
            EXPECT_EQ(run.content(TABLE), c.content);
        }
        // One create and no second try, also in the cases where the create is refused.
        EXPECT_EQ(run.created, std::vector<std::string> { TABLE });
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WriterTest, ::testing::ValuesIn(writer_cases()),
    [](const auto& info) { return std::string(info.param.name); });

// Passes every call on to the files in memory and writes down each one with its result.
class LoggingFiles final : public FileServices {
public:
    MemoryFiles files;
    std::vector<std::string> calls;

    int OPEN_FILE(std::string_view name, int mode) override
    {
        return log("open " + std::string(name) + " " + std::to_string(mode), files.OPEN_FILE(name, mode));
    }
    int CREATE_FILE(std::string_view name, int attribute) override
    {
        return log(
            "create " + std::string(name) + " " + std::to_string(attribute), files.CREATE_FILE(name, attribute));
    }
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override
    {
        return log("read " + std::to_string(handle) + " " + std::to_string(count),
            files.READ_FILE(handle, buffer, count));
    }
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override
    {
        return log("write " + std::to_string(handle) + " " + std::to_string(count),
            files.WRITE_FILE(handle, buffer, count));
    }
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override
    {
        return log("seek " + std::to_string(handle) + " " + std::to_string(offset) + " " + std::to_string(method),
            files.SEEK_FILE(handle, offset, method));
    }
    int CLOSE_FILE(int handle) override
    {
        return log("close " + std::to_string(handle), files.CLOSE_FILE(handle));
    }

private:
    // The forwarded call has already run when this is entered, as its result is an argument. The
    // result is handed back unchanged, so the writer behaves as it would on the files alone.
    int log(const std::string& call, int result)
    {
        calls.push_back(call + " -> " + std::to_string(result));
        return result;
    }
};

TEST(WriteTable, CreatesAsANormalFileWritesOnceAndCloses)
{
    LoggingFiles files;
    // Starts as failed, so that the FALSE_FLAG expected at the end can only come from the update.
    Cell update_failed = TRUE_FLAG;
    WRITE_TABLE(files, counting_table(), update_failed);
    EXPECT_EQ(files.calls,
        (std::vector<std::string> { "create KOQEL.SYS 0 -> 5", "write 5 195 -> 195", "close 5 -> 0" }));
    EXPECT_EQ(update_failed, FALSE_FLAG);
}

TEST(WriteTable, AfterAFailedCreateStillWritesAndClosesTheFailureHandle)
{
    LoggingFiles files;
    files.files.put(TABLE, OLD_TABLE);
    files.files.files[TABLE].read_only = true;
    Cell update_failed = FALSE_FLAG;
    WRITE_TABLE(files, counting_table(), update_failed);
    // The writer does not stop at the failure: it passes the -1 from the create on as the handle,
    // and the write and the close fail on it in turn.
    EXPECT_EQ(files.calls,
        (std::vector<std::string> { "create KOQEL.SYS 0 -> -1", "write -1 195 -> -1", "close -1 -> -1" }));
    EXPECT_EQ(update_failed, TRUE_FLAG);
    EXPECT_EQ(files.files.content(TABLE), OLD_TABLE);
}

TEST(UpdateError, ResetSetsTheFlagAndNoteOrsIntoIt)
{
    const Cell values[] = { FALSE_FLAG, TRUE_FLAG, Cell { 5 } };
    for (const Cell before : values) {
        for (const Cell flag : { FALSE_FLAG, TRUE_FLAG }) {
            Cell update_failed = before;
            RESET_UPDATE_ERROR(update_failed, flag);
            // The flag is assigned, not combined: TRUE_FLAG before and FALSE_FLAG given leaves
            // FALSE_FLAG.
            EXPECT_EQ(update_failed, flag);
        }
    }
    Cell update_failed = FALSE_FLAG;
    NOTE_UPDATE_ERROR(update_failed, FALSE_FLAG);
    EXPECT_EQ(update_failed, FALSE_FLAG);
    NOTE_UPDATE_ERROR(update_failed, TRUE_FLAG);
    EXPECT_EQ(update_failed, TRUE_FLAG);
    // Once set, the flag stays set when a later step reports success.
    NOTE_UPDATE_ERROR(update_failed, FALSE_FLAG);
    EXPECT_EQ(update_failed, TRUE_FLAG);
}

} // namespace
} // namespace qel
