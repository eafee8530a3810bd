// qel dump: a table the compiler can make comes back as settings that compile to it; any other
// table is refused at the byte that shows it.
#include "qel/table_dump.h"
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_check_memory.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>
#include <random>

namespace qel::tool::test {
namespace {

using namespace qel::test;

// Checks table dumping in both directions. Random parameter sets are compiled into tables, dumped
// as settings text and compiled again, and the bytes must match; the example settings make the
// same round trip through qelset. The layout of the text is checked on its own, line by line.
// Tables altered in one byte or in length must be refused with the expected offset and name.
// Random input comes from seeded generators, which the caller owns and passes on by reference.
QelTable table_of(const ParameterSet& lists)
{
    QelTable table {};
    BUILD_TABLE(lists, table);
    return table;
}

ParameterSet random_lists(std::mt19937& random)
{
    std::uniform_int_distribution<int> cell(-32768, 32767);
    ParameterSet lists {};
    for (Cell& value : lists.SECTION1)
        value = static_cast<Cell>(cell(random));
    for (Cell& value : lists.SECTION2)
        value = static_cast<Cell>(cell(random));
    for (Cell& value : lists.SECTION3)
        value = static_cast<Cell>(cell(random));
    return lists;
}

// Built from the iterator range, so zero bytes are kept and the string is as long as the table.
std::string bytes_of(const QelTable& table) { return { table.begin(), table.end() }; }

TEST(TableDump, RandomTablesCompileBackToTheSameBytes)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; ++round) {
        const QelTable table = table_of(random_lists(random));
        ASSERT_FALSE(find_table_problem(bytes_of(table)));
        const std::string settings = dump_settings(table);
        const SettingsCheck check = check_settings("dump", settings);
        ASSERT_TRUE(check.table) << settings;
        EXPECT_EQ(*check.table, table);
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(check.diagnostics.empty()) << format_diagnostic(check.diagnostics.front());
    }
}

TEST(TableDump, LinesAreCrLfWithinTheLimitAndCommentsAreText)
{
    std::mt19937 random(5);
    const std::string settings = dump_settings(table_of(random_lists(random)));
    std::size_t start = 0;
    int numbered = 0;
    while (start < settings.size()) {
        const std::size_t end = settings.find("\r\n", start);
        // Must stop the test: with npos, end + 2 would wrap round to 1 and the loop would scan the
        // text again.
        ASSERT_NE(end, std::string::npos);
        const std::string line = settings.substr(start, end - start);
        EXPECT_LE(line.size(), 253u);
        // The split is on the pair, so this catches a lone CR or LF inside a line.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        ASSERT_FALSE(line.empty()); // an empty line would be the number 0
        if (line[0] == '-' || (line[0] >= '0' && line[0] <= '9'))
            ++numbered;
        else
            EXPECT_EQ(line[0], ';') << line;
        start = end + 2;
    }
    EXPECT_EQ(numbered, 3 + 47);
    EXPECT_NE(settings.find(" value 14: byte 0 of entries 20..23\r\n"), std::string::npos);
}

TEST(TableDump, TheExampleTableDumpsToSettingsQelsetCompilesAlike)
{
    const std::string example = example_settings();
    const std::optional<std::string> table = table_from_qelset(example);
    ASSERT_TRUE(table);
    ASSERT_FALSE(find_table_problem(*table));
    QelTable parsed;
    // The problem check has already refused any table of the wrong size, so the copy fits the
    // fixed-size array.
    std::copy(table->begin(), table->end(), parsed.begin());
    // Compares optionals: a dump that fails to compile gives an empty one, which differs from the
    // table held here.
    EXPECT_EQ(table_from_qelset(dump_settings(parsed)), table);
}

struct RefusedCase {
    const char* title;
    std::size_t changed_offset; // one byte changed, or the table cut or grown to this size
    enum { Change, Resize } how;
    std::size_t offset;
    std::string_view name;
};

TEST(TableDump, TablesNoCompilerMadeAreRefusedAtTheByteThatShowsIt)
{
    // Entries are three bytes long, so entry 45 byte 2 is at 45 * 3 + 2 = 137. The offset expected
    // can differ from the one changed: a change at 0 shows only at 3, where entry 1 disagrees with
    // entry 0. For a wrong size it is the first byte absent (194) or surplus (195).
    const RefusedCase cases[] = {
        { "one byte short", 194, RefusedCase::Resize, 194, TABLE_SIZE_NAME },
        { "empty", 0, RefusedCase::Resize, 0, TABLE_SIZE_NAME },
        { "one byte more", 196, RefusedCase::Resize, 195, TABLE_SIZE_NAME },
        { "last entry byte 1", 193, RefusedCase::Change, 193, LAST_ENTRY_NAME },
        { "last entry byte 2", 194, RefusedCase::Change, 194, LAST_ENTRY_NAME },
        { "entry 1 byte 0 unlike entry 0", 3, RefusedCase::Change, 3, INCONSISTENT_ENTRIES },
        { "entry 0 byte 0 unlike entry 1", 0, RefusedCase::Change, 3, INCONSISTENT_ENTRIES },
        { "entry 45 byte 2 unlike entry 4", 137, RefusedCase::Change, 137, INCONSISTENT_ENTRIES },
        { "byte 1 of entry 15 unlike entry 0", 46, RefusedCase::Change, 46, INCONSISTENT_ENTRIES },
    };
    std::mt19937 random(7);
    const std::string good = bytes_of(table_of(random_lists(random)));
    for (const RefusedCase& refused : cases) {
        std::string bytes = good;
        if (refused.how == RefusedCase::Resize)
            bytes.resize(refused.changed_offset, '\x11');
        else
            bytes[refused.changed_offset] = static_cast<char>(bytes[refused.changed_offset] ^ 0x01);
        const std::optional<TableProblem> problem = find_table_problem(bytes);
        ASSERT_TRUE(problem) << refused.title;
        EXPECT_EQ(problem->offset, refused.offset) << refused.title << ": " << problem->text;
        EXPECT_EQ(problem->name, refused.name) << refused.title;
    }
}

} // namespace
} // namespace qel::tool::test
