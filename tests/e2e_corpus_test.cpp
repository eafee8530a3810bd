// The built program on every settings file of the corpus: the console bytes, the exit code and the
// table file, with and without an old table, and with the settings file read from a named pipe.
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

// Turns each settings file of the corpus into one test parameter and runs the program on it three
// ways, all through run_case. That puts the inputs in a scratch folder, runs the program there and
// compares the result with the expected outcome stored under the same name. Two plain tests check
// the corpus itself, so that the comparisons rest on sound expectations.
constexpr std::size_t TABLE_SIZE = 195;
constexpr std::size_t PIPE_PIECE = 7; // odd, so pieces end inside lines and between CR and LF

// Cuts the four characters of ".DAT", so "example.DAT" gives "example"; the match is
// case-sensitive and other entries are passed over.
std::vector<std::string> corpus_names()
{
    std::vector<std::string> names;
    for (const std::string& entry : entries(corpus_folder())) {
        if (entry.ends_with(".DAT"))
            names.push_back(entry.substr(0, entry.size() - 4));
    }
    return names;
}

enum class OldTable { Absent, Present };
enum class Source { File, NamedPipe };

class CorpusTest : public ::testing::TestWithParam<std::string> {
protected:
    void run_case(OldTable old_table, Source source)
    {
        const std::string name = GetParam();
        const Expected expected = expected_outcome(name);
        const std::string settings = read_bytes(corpus_folder() / (name + ".DAT"));
        // Longer than the 195 bytes of a table, so a new table written over it without cutting the
        // rest would show.
        const std::string old_bytes(1000, 'o');
        if (old_table == OldTable::Present)
            write_bytes(folder / "KOQEL.SYS", old_bytes);
        // Stays -1 when no pipe is fed, which skips the wait below.
        pid_t writer = -1;
        if (source == Source::NamedPipe)
            writer = feed_named_pipe(folder / "QELSET.DAT", settings, PIPE_PIECE);
        else
            write_bytes(folder / "QELSET.DAT", settings);

        RunOptions options;
        options.folder = folder.path();
        const RunResult run = run_program(options);
        // Comes before the first ASSERT, which would return from here with the writer not waited
        // for.
        if (writer > 0)
            wait_for_writer(writer);

        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, console_bytes(expected.message));
        EXPECT_EQ(run.errors, "");
        if (expected.table) {
            ASSERT_EQ(expected.table->size(), TABLE_SIZE) << "a broken .expected file";
            EXPECT_EQ(read_bytes(folder / "KOQEL.SYS"), *expected.table);
        } else if (old_table == OldTable::Present) {
            // A run that should make no table must leave the old one byte for byte.
            EXPECT_EQ(read_bytes(folder / "KOQEL.SYS"), old_bytes);
        }
        const bool table_there = expected.table || old_table == OldTable::Present;
        const std::vector<std::string> left = table_there ? std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }
                                                          : std::vector<std::string> { "QELSET.DAT" };
        // The whole folder is compared, so any extra file left by the run fails the case.
        EXPECT_EQ(entries(folder.path()), left);
    }

    // GoogleTest builds a new fixture for each test, so no run sees another's files.
    ScratchFolder folder;
};

TEST_P(CorpusTest, WithoutOldTable) { run_case(OldTable::Absent, Source::File); }

TEST_P(CorpusTest, OverOldTable) { run_case(OldTable::Present, Source::File); }

TEST_P(CorpusTest, FromNamedPipeInSmallPieces) { run_case(OldTable::Present, Source::NamedPipe); }

// The corpus names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(corpus_names()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(CorpusFiles, EverySettingsFileHasItsOutcome)
{
    const std::vector<std::string> names = corpus_names();
    // Without this floor, an empty corpus would pass the loop below unchecked.
    EXPECT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        const Expected expected = expected_outcome(name);
        EXPECT_TRUE(expected.message == SUCCESS || expected.message == FAILURE) << name;
        EXPECT_EQ(expected.table.has_value(), expected.message == SUCCESS) << name;
    }
}

// The shipped example is the corpus's example, and its table has the bytes worked out by hand.
TEST(CorpusFiles, ExampleTableHasItsKnownBytes)
{
    EXPECT_EQ(read_bytes(fs::path(QEL_SOURCE_DIR) / "examples" / "QELSET.DAT"),
        read_bytes(corpus_folder() / "example.DAT"));
    const std::optional<std::string> table = expected_outcome("example").table;
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), TABLE_SIZE);
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; as a plain C string the literal would end after its first
    // byte.
    EXPECT_EQ(table->substr(0, 15), "\x02\x00\x70\x02\x00\x70\x00\x00\x40\x00\x00\x40\x00\x0C\x50"s);
    // Bytes 189 to 194, the last six of 195.
    EXPECT_EQ(table->substr(TABLE_SIZE - 6), "\x05\x00\x7F\x00\x30\x40"s);
}

} // namespace
} // namespace qel::test
