// The whole job on the in-memory host: the console bytes, the ending and the table file for every
// way a run can end, and the properties that hold for every settings file.
#include "support/forwarding_files.h"
#include "support/memory_host.h"

#include "control/go.h"
#include "settings/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

using test::console_bytes;
using test::crlf_lines;
using test::distinct_settings;
using test::example_settings;
using test::example_table;
using test::MemoryHost;
using test::SettingsLines;

// The two names the job opens and creates in these tests. The cases reach the same entries in the
// in-memory files through them, so a bare name here must match the job's own spelling exactly.
const std::string SETTINGS = "QELSET.DAT";
const std::string TABLE = "KOQEL.SYS";
// Longer than the table a run writes and made of one letter, so both a leftover tail after a
// success and a changed byte after a failure show up in a plain compare.
const std::string OLD_TABLE(1000, 'o');

// What a run leaves of the table file: none, the file as it was, or the example's table, or as
// much of it as was written.
enum class TableFile { Absent, Untouched, Written };

// One way a run can end: prepare sets up a fresh host before the run, and the other fields say
// what must be seen afterwards. The cases are filled in by position, so the order of the fields
// matters. The message and creates together also decide which Outcome GO must return.
struct JobCase {
    const char* name;
    std::function<void(MemoryHost&)> prepare;
    std::string_view message;
    bool creates; // whether the run tries to create the table file
    TableFile table;
    std::size_t written = 0; // bytes of the example's table in the file, when written
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const JobCase& c, std::ostream* out) { *out << c.name; }

// Has the signature of JobCase::prepare, so it serves as a whole preparation by itself as well as
// a step in the others.
void put_old_table(MemoryHost& host) { host.files.put(TABLE, OLD_TABLE); }

// The cases follow the order of the job's steps: opening the settings, reading them, creating the
// table, writing it and closing it. The later the step that fails, the more of the table file may
// have changed: up to the create it is untouched, from the first write on it holds what fitted.
std::vector<JobCase> job_cases()
{
    return {
        { "Success", [](MemoryHost& host) { host.put_settings(example_settings()); }, SUCCESS_MESSAGE, true,
            TableFile::Written, TABLE_SIZE },
        { "SuccessReplacesALongerTable",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                put_old_table(host);
            },
            SUCCESS_MESSAGE, true, TableFile::Written, TABLE_SIZE },
        { "ReadOnlySettingsFile",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                // The job opens its settings for reading, so the mark that blocks writing does not
                // stop this run.
                host.files.files[SETTINGS].read_only = true;
            },
            SUCCESS_MESSAGE, true, TableFile::Written, TABLE_SIZE },
        { "NoSettingsFile", [](MemoryHost&) {}, NOT_FOUND_MESSAGE, false, TableFile::Absent },
        { "NoSettingsFileBesideATable", put_old_table, NOT_FOUND_MESSAGE, false, TableFile::Untouched },
        { "SettingsFileIsADirectory",
            [](MemoryHost& host) {
                // Indexing the map makes the entry, so the name exists but cannot be opened as a
                // file, and the job reports it just as it does a missing one.
                host.files.files[SETTINGS].directory = true;
                put_old_table(host);
            },
            NOT_FOUND_MESSAGE, false, TableFile::Untouched },
        { "EmptySettingsFile",
            [](MemoryHost& host) {
                // An empty file does open, so the run gets past the not-found ending and fails at
                // its first read, before any create.
                host.put_settings("");
                put_old_table(host);
            },
            FAILURE_MESSAGE, false, TableFile::Untouched },
        { "NoMarkerAtAll",
            [](MemoryHost& host) {
                host.put_settings(crlf_lines({ "Table settings", "1", "2" }));
                put_old_table(host);
            },
            FAILURE_MESSAGE, false, TableFile::Untouched },
        { "EndsAmongTheFirstSectionsValues",
            [](MemoryHost& host) {
                // The marker -1 is found and two values follow, so the end of the file is met
                // while values are being read and not while a marker is searched for.
                host.put_settings(crlf_lines({ "-1", "19", "36" }));
                put_old_table(host);
            },
            FAILURE_MESSAGE, false, TableFile::Untouched },
        { "EndsBeforeTheLastValue",
            [](MemoryHost& host) {
                SettingsLines settings = distinct_settings();
                // Drops just the final line of the last section, which makes this the latest point
                // at which the settings can run out.
                settings.section3.pop_back();
                host.put_settings(settings.text());
                put_old_table(host);
            },
            FAILURE_MESSAGE, false, TableFile::Untouched },
        { "ReadsFail",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                host.files.reads_fail = true;
                put_old_table(host);
            },
            FAILURE_MESSAGE, false, TableFile::Untouched },
        { "ReadOnlyTable",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                put_old_table(host);
                // The create is tried and refused, so creates is true although the old bytes and
                // the mark must both survive.
                host.files.files[TABLE].read_only = true;
            },
            FAILURE_MESSAGE, true, TableFile::Untouched },
        { "TableIsADirectory",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                host.files.files[TABLE].directory = true;
            },
            FAILURE_MESSAGE, true, TableFile::Untouched },
        { "FullDisk",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                put_old_table(host);
                // The create succeeds and cuts the old 1000 bytes to none, then nothing can be
                // written. The file is therefore expected to exist and be empty, not to keep its
                // old content.
                host.files.free_space = 0;
            },
            FAILURE_MESSAGE, true, TableFile::Written, 0 },
        { "RoomForPartOfTheTable",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                // The disk takes the first 194 bytes and no more, so the run fails and the file is
                // left holding that part of the example's table.
                host.files.free_space = 194;
            },
            FAILURE_MESSAGE, true, TableFile::Written, 194 },
        { "CloseFails",
            [](MemoryHost& host) {
                host.put_settings(example_settings());
                // Each byte has been written when the close fails, so the file holds the full
                // table and the run still reports a failure. The settings file is not closed by
                // the job, so the table's close is the one that fails.
                host.files.closes_fail = true;
            },
            FAILURE_MESSAGE, true, TableFile::Written, TABLE_SIZE },
    };
}

class JobTest : public ::testing::TestWithParam<JobCase> { };

TEST_P(JobTest, EndsOnceWithItsMessageAndExitCodeZero)
{
    const JobCase& c = GetParam();
    MemoryHost host;
    c.prepare(host);
    // Copied before the run so there is something to compare with afterwards. The count comes
    // first because indexing a missing name would add an entry, and the cases that expect no table
    // file would then find one.
    const MemoryFile table_before = host.files.files.count(TABLE) ? host.files.files[TABLE] : MemoryFile {};
    host.run();

    EXPECT_EQ(host.console.output, console_bytes(c.message));
    // The count is the same for all the endings, so it also catches an extra or a missing line
    // that depends on how the run went.
    EXPECT_EQ(host.console.writes, 14u) << "each new line is two writes, each text one";
    // A single entry shows that the program ended once. The code is 0 after failures too, so the
    // message is what tells the endings apart.
    EXPECT_EQ(host.ending.codes, std::vector<int> { 0 });
    EXPECT_EQ(host.files.opened, std::vector<std::string> { SETTINGS });

    // Tries are recorded whether or not they succeed: a read-only table or a directory still
    // leaves its name here, and a run that fails while reading leaves the list empty.
    EXPECT_EQ(host.files.created, c.creates ? std::vector<std::string> { TABLE } : std::vector<std::string> {});

    switch (c.table) {
    case TableFile::Absent:
        EXPECT_FALSE(host.has_table_file());
        break;
    case TableFile::Untouched:
        // Stops the test when the file is gone, before the indexing below could create an empty
        // entry and compare that.
        ASSERT_TRUE(host.has_table_file());
        EXPECT_EQ(host.files.files[TABLE].bytes, table_before.bytes);
        EXPECT_EQ(host.files.files[TABLE].read_only, table_before.read_only);
        EXPECT_EQ(host.files.files[TABLE].directory, table_before.directory);
        break;
    case TableFile::Written:
        // With written at 0 this is an empty file, at 194 the first 194 bytes, and at TABLE_SIZE
        // the whole table.
        EXPECT_EQ(host.table_file(), example_table().substr(0, c.written));
        break;
    }
}

// The job's own value says what its message says: not found, a failed read (nothing created), a
// failed update (the create was tried) or the new table.
TEST_P(JobTest, GivesTheEndingItReported)
{
    const JobCase& c = GetParam();
    MemoryHost host;
    c.prepare(host);
    // The failure message covers two outcomes, and creates separates them: CloseFails has it true
    // and expects UpdateFailed, ReadsFail has it false and expects ReadFailed.
    const Outcome expected = c.message == SUCCESS_MESSAGE ? Outcome::Updated
        : c.message == NOT_FOUND_MESSAGE                  ? Outcome::NotFound
        : c.creates                                       ? Outcome::UpdateFailed
                                                          : Outcome::ReadFailed;
    EXPECT_EQ(GO(host.job), expected);
    // Compares the tail of the output: the message and the 4 bytes of two CR LF pairs after it.
    EXPECT_EQ(host.console.output.substr(host.console.output.size() - c.message.size() - 4),
        std::string(c.message) + "\r\n\r\n");
}

// The case names become part of the test names, so they must be unique and hold letters, digits or
// underscores alone.
INSTANTIATE_TEST_SUITE_P(Endings, JobTest, ::testing::ValuesIn(job_cases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Job, NothingIsReadWhenTheSettingsFileIsMissing)
{
    MemoryHost host;
    host.run();
    EXPECT_EQ(host.files.read_calls, 0u);
    EXPECT_TRUE(host.files.created.empty());
}

TEST(Job, AReadOnlyTableFailsAfterTheWholeSettingsFileWasRead)
{
    MemoryHost host;
    host.put_settings(example_settings());
    host.files.put(TABLE, OLD_TABLE);
    host.files.files[TABLE].read_only = true;
    host.run();
    // The example has 53 lines and the last, "end of settings", is not needed, which leaves 52
    // lines at one read each. Reading ahead or reading a line twice would change the number.
    EXPECT_EQ(host.files.read_calls, 52u) << "every line up to the last value, and no further";
    EXPECT_EQ(host.console.output, console_bytes(FAILURE_MESSAGE));
}

// The files in memory with handles counted from 0, as a host with its standard handles closed
// might give them.
class HandlesFromZero final : public test::ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;

    // Handles on their way out go through outer and handles coming in go through inner. A call
    // that takes a handle and skipped this would reach the files in memory with a number 5 too
    // low.
    int OPEN_FILE(std::string_view name, int mode) override
    {
        return outer(ForwardingFiles::OPEN_FILE(name, mode));
    }
    int CREATE_FILE(std::string_view name, int attribute) override
    {
        return outer(ForwardingFiles::CREATE_FILE(name, attribute));
    }
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override
    {
        return ForwardingFiles::READ_FILE(inner(handle), buffer, count);
    }
    // The block read takes a handle as well, so it needs the same shift as READ_FILE; block is
    // handed on as it is.
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override
    {
        return ForwardingFiles::read_file_block(inner(handle), buffer, count, block);
    }
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override
    {
        return ForwardingFiles::WRITE_FILE(inner(handle), buffer, count);
    }
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override
    {
        return ForwardingFiles::SEEK_FILE(inner(handle), offset, method);
    }
    int CLOSE_FILE(int handle) override { return ForwardingFiles::CLOSE_FILE(inner(handle)); }

private:
    static constexpr int FIRST = 5; // the first handle the files in memory give
    // Moves 5 to 0 and 6 to 1, and inner moves them back. Negative values pass through both
    // unchanged, so a failed open still looks failed and a -1 given to a later call does not turn
    // into 4.
    static int outer(int handle) { return handle < 0 ? handle : handle - FIRST; }
    static int inner(int handle) { return handle < 0 ? handle : handle + FIRST; }
};

TEST(Job, HandleZeroIsAValidHandle)
{
    MemoryHost host;
    host.put_settings(example_settings());
    HandlesFromZero files(host.files);
    // The wrapper needs a job of its own, built over it, while the console, system and ending stay
    // the host's so that their records can be checked as after host.run().
    Job job(files, host.console);
    Program program { job, host.system, host.ending };
    host.ending.run([&program] { START_PROGRAM(program); });
    // Proves that the run really worked with handle 0; a job that took 0 for a failed open would
    // not reach the success message below.
    EXPECT_EQ(job.settings.SETTINGS_HANDLE, 0);
    EXPECT_EQ(host.console.output, console_bytes(SUCCESS_MESSAGE));
    EXPECT_EQ(host.table_file(), example_table());
}

TEST(Job, LeavesTheSettingsFileOpen)
{
    MemoryHost host;
    host.put_settings(example_settings());
    host.run();
    EXPECT_GE(host.job.settings.SETTINGS_HANDLE, 0);
    // The close doubles as the check, since closing a handle that is not open gives FAILED.
    EXPECT_EQ(host.files.CLOSE_FILE(host.job.settings.SETTINGS_HANDLE), 0) << "still open after the run";
}

TEST(Job, OutputThatCannotBeWrittenChangesNothingElse)
{
    MemoryHost host;
    host.put_settings(example_settings());
    host.console.fails = true;
    host.run();
    EXPECT_EQ(host.console.output, "");
    // The writes are counted even when they fail, so 14 shows that the job goes on through its
    // whole output after the first failure.
    EXPECT_EQ(host.console.writes, 14u);
    EXPECT_EQ(host.table_file(), example_table());
    EXPECT_EQ(host.ending.codes, std::vector<int> { 0 });
}

TEST(Job, EndingKeepsTheLowByteOfTheExitCode)
{
    // The code is cut to 8 bits: 0x1234 keeps 0x34, and -1, with all its bits set, keeps 255. The
    // first pair is spelled out because it gives the list its element type.
    for (const auto& [given, kept] : { std::pair { 0, 0 }, { 8, 8 }, { 0x1234, 0x34 }, { -1, 255 } }) {
        MemoryHost host;
        // A plain copy for the lambda to capture, as structured bindings cannot be captured before
        // C++20.
        const int code = given;
        host.ending.run([&host, code] { END_PROGRAM(host.program, code); });
        EXPECT_EQ(host.ending.codes, std::vector<int> { kept });
    }
    MemoryHost host;
    host.ending.run([&host] { BYE(host.program); });
    EXPECT_EQ(host.ending.codes, std::vector<int> { 0 });
    EXPECT_EQ(host.console.output, "");
}

TEST(Job, TheShippedExampleHasTheDocumentedShape)
{
    const std::string shipped = example_settings();
    ASSERT_FALSE(shipped.empty()) << "examples/QELSET.DAT";
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the file begins with the text.
    EXPECT_EQ(shipped.rfind("Table settings\r\n\r\n-1 first section\r\n19 first value\r\n  36\r\n", 0), 0u);
    EXPECT_EQ(std::count(shipped.begin(), shipped.end(), '\n'), 53) << "every line ends with CR LF";
    EXPECT_EQ(std::count(shipped.begin(), shipped.end(), '\r'), 53);
}

// The table of a settings file, or nothing when the run failed.
std::optional<std::string> compile(const std::string& settings)
{
    MemoryHost host;
    host.put_settings(settings);
    // An old table is put in place first, so that a failed run can be seen to leave it alone. This
    // suits failures in the settings, which come before the create; a failure while writing would
    // change the file.
    host.files.put(TABLE, OLD_TABLE);
    host.run();
    if (host.console.output == console_bytes(SUCCESS_MESSAGE))
        return host.table_file();
    // Output that is neither message fails the test here, so an empty result stands for the
    // ordinary failure and nothing else.
    EXPECT_EQ(host.console.output, console_bytes(FAILURE_MESSAGE));
    EXPECT_EQ(host.table_file(), OLD_TABLE) << "a failed run leaves the table as it was";
    return std::nullopt;
}

TEST(Properties, CommentsChangeNoByteOfTheTable)
{
    const std::vector<std::string> plain = distinct_settings().lines();
    // On a failed run the 6 letters of "failed" miss the size check below, which stops the test
    // before the comparisons.
    const std::string table = compile(crlf_lines(plain)).value_or("failed");
    ASSERT_EQ(table.size(), TABLE_SIZE);

    std::vector<std::string> trailing, between, indented;
    for (const std::string& line : plain) {
        // The added text holds -1 and 7FH, which would pass for a marker and a value if the job
        // read past the first number of a line.
        trailing.push_back(line + " value, as the driver wants it; -1 7FH");
        between.push_back("; note before " + line);
        // The note gets a line of its own and the value line follows unchanged, so whole lines
        // without a leading number must be skipped between values.
        between.push_back(line);
        indented.push_back("     " + line);
    }
    // Numbers after the last value must not matter, since the job stops reading there.
    between.push_back("end of settings 1 -1 2");
    EXPECT_EQ(compile(crlf_lines(trailing)), table);
    EXPECT_EQ(compile(crlf_lines(between)), table);
    EXPECT_EQ(compile(crlf_lines(indented)), table);
    EXPECT_EQ(compile(crlf_lines(between) + "trailing text without a line end\x1A"), table);
}

TEST(Properties, ACutFileNeverWritesATable)
{
    const std::string settings = example_settings();
    // The last line, "end of settings", is never read: the file is whole once the last value's
    // CR LF is in.
    const std::size_t whole = settings.size() - std::string("end of settings\r\n").size();
    // Each length from nothing to the full file is tried. The last line takes 17 bytes with its CR
    // LF, so the final 18 lengths must give the table, and the one just before them, where the
    // last value has its CR but no LF, must fail.
    for (std::size_t length = 0; length <= settings.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const std::optional<std::string> table = compile(settings.substr(0, length));
        if (length < whole) {
            EXPECT_FALSE(table.has_value());
        } else {
            // An empty optional equals no string, so a failed run is caught here as well as a
            // wrong table.
            EXPECT_EQ(table, example_table());
        }
    }
}

TEST(Properties, AFailureAmongTheFirstValuesLooksLikeOneInTheFirstMarkerSearch)
{
    // One file ends after its marker and a single value, the other has no marker at all. Both must
    // print the same output and end with the same code, so nothing shown tells the two apart. No
    // old table is put in place, so a created one would be noticed.
    MemoryHost among_values, marker_search;
    among_values.put_settings(crlf_lines({ "-1", "19" }));
    marker_search.put_settings(crlf_lines({ "19" }));
    among_values.run();
    marker_search.run();
    EXPECT_EQ(among_values.console.output, marker_search.console.output);
    EXPECT_EQ(among_values.ending.codes, marker_search.ending.codes);
    EXPECT_FALSE(among_values.has_table_file());
    EXPECT_FALSE(marker_search.has_table_file());
}

} // namespace
} // namespace qel
