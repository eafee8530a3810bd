// The built program and what surrounds a run: the settings file as a missing name, a folder, a
// link, a large file or a pipe; standard output that cannot be written; arguments and environment.
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qel::test {
namespace {

constexpr std::size_t LARGE_PREFIX = 300'000; // more than the host reads ahead at once

// Comment lines of every length from 0 to 253, as many as fill about size bytes.
std::string comment_lines(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "Comment " + std::string(i * 31 % 246, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

class ProgramTest : public ::testing::Test {
public:
    ProgramTest() { options.folder = folder.path(); }

    fs::path settings() const { return folder / "QELSET.DAT"; }
    fs::path table() const { return folder / "KOQEL.SYS"; }

    ScratchFolder folder;
    RunOptions options;
    pid_t writer = -1; // feeding a named pipe, when a case makes one
};

enum class TableAfter { New, Old, Absent };

struct SettingsCase {
    const char* name;
    void (*prepare)(ProgramTest& test);
    std::string_view message;
    TableAfter table;
};

void old_table(ProgramTest& test) { write_bytes(test.table(), std::string(1000, 'o')); }

const SettingsCase settings_cases[] = {
    { "Missing", [](ProgramTest&) {}, NOT_FOUND, TableAfter::Absent },
    { "MissingWithAnOldTable", old_table, NOT_FOUND, TableAfter::Old },
    { "AFolder",
        [](ProgramTest& test) {
            old_table(test);
            fs::create_directory(test.settings());
            write_bytes(test.settings() / "QELSET.DAT", example_settings());
        },
        NOT_FOUND, TableAfter::Old },
    { "ReadOnly",
        [](ProgramTest& test) {
            write_bytes(test.settings(), example_settings());
            ASSERT_EQ(::chmod(test.settings().c_str(), 0444), 0);
        },
        SUCCESS, TableAfter::New },
    { "NotReadableByTheUser",
        [](ProgramTest& test) {
            if (const std::string why = cannot_run_as(NOBODY); !why.empty())
                GTEST_SKIP() << why;
            old_table(test);
            write_bytes(test.settings(), example_settings());
            ASSERT_EQ(::chmod(test.settings().c_str(), 0600), 0);
            ASSERT_EQ(::chown(test.folder.path().c_str(), NOBODY, NOBODY), 0);
            test.options.user = NOBODY;
        },
        NOT_FOUND, TableAfter::Old },
    { "ALink",
        [](ProgramTest& test) {
            write_bytes(test.folder / "elsewhere.txt", example_settings());
            fs::create_symlink("elsewhere.txt", test.settings());
        },
        SUCCESS, TableAfter::New },
    { "ADanglingLink",
        [](ProgramTest& test) {
            old_table(test);
            fs::create_symlink("nowhere.txt", test.settings());
        },
        NOT_FOUND, TableAfter::Old },
    { "LargeFile",
        [](ProgramTest& test) {
            old_table(test);
            write_bytes(test.settings(), comment_lines(LARGE_PREFIX) + example_settings());
        },
        SUCCESS, TableAfter::New },
    { "LargeNamedPipe",
        [](ProgramTest& test) {
            old_table(test);
            test.writer = feed_named_pipe(test.settings(), comment_lines(LARGE_PREFIX) + example_settings(), 4093);
        },
        SUCCESS, TableAfter::New },
    { "LargeFileWithALongLineFarIn",
        [](ProgramTest& test) {
            old_table(test);
            write_bytes(test.settings(),
                comment_lines(LARGE_PREFIX) + std::string(254, 'x') + "\r\n" + example_settings());
        },
        FAILURE, TableAfter::Old },
    { "LargeNamedPipeWithALongLineFarIn",
        [](ProgramTest& test) {
            old_table(test);
            test.writer = feed_named_pipe(test.settings(),
                comment_lines(LARGE_PREFIX) + std::string(254, 'x') + "\r\n" + example_settings(), 4093);
        },
        FAILURE, TableAfter::Old },
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class SettingsFileTest : public ProgramTest, public ::testing::WithParamInterface<SettingsCase> { };

TEST_P(SettingsFileTest, EndsAsItShould)
{
    const SettingsCase& c = GetParam();
    c.prepare(*this);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::vector<std::string> names_before = entries(folder.path());
    const RunResult run = run_program(options);
    if (writer > 0)
        wait_for_writer(writer);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, console_bytes(c.message));
    EXPECT_EQ(run.errors, "");
    switch (c.table) {
    case TableAfter::New:
        EXPECT_EQ(read_bytes(table()), example_table());
        break;
    case TableAfter::Old:
        EXPECT_EQ(read_bytes(table()), std::string(1000, 'o'));
        EXPECT_EQ(entries(folder.path()), names_before);
        break;
    case TableAfter::Absent:
        EXPECT_EQ(entries(folder.path()), names_before);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFileTest, ::testing::ValuesIn(settings_cases),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// Output that cannot be written is let go: the job is done all the same, and no signal ends it.
class UnwritableOutputTest : public ProgramTest, public ::testing::WithParamInterface<Output> { };

TEST_P(UnwritableOutputTest, StillWritesTheTable)
{
    write_bytes(settings(), example_settings());
    old_table(*this);
    options.output = GetParam();
    const RunResult run = run_program(options);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }));
}

INSTANTIATE_TEST_SUITE_P(Output, UnwritableOutputTest,
    ::testing::Values(Output::DevFull, Output::Closed, Output::ReaderGone),
    [](const ::testing::TestParamInfo<Output>& info) { return name_of(info.param); });

// With neither standard input nor output open, the settings file and the staged table take their
// descriptors: nothing printed may land in either.
TEST_F(ProgramTest, NoStandardInputOrOutputLeavesTheFilesClean)
{
    write_bytes(settings(), example_settings());
    const std::string settings_before = read_bytes(settings());
    options.output = Output::Closed;
    options.standard_input_closed = true;
    const RunResult run = run_program(options);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(read_bytes(settings()), settings_before);
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }));
}

// Descriptors left open by whatever started the program push the files' descriptors up to any
// number: each must still serve as a handle, and no staged file may be left behind.
TEST_F(ProgramTest, InheritedDescriptorsOfAnyNumberAreNoObstacle)
{
    for (const int highest : { 62, 63, 64, 1100 }) {
        SCOPED_TRACE(testing::Message() << "descriptors 3 to " << highest << " inherited");
        write_bytes(settings(), example_settings());
        old_table(*this);
        options.inherited_up_to = highest;
        const RunResult run = run_program(options);
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exit_code, 0) << "126: the descriptors could not be arranged";
        EXPECT_EQ(run.output, console_bytes(SUCCESS));
        EXPECT_EQ(read_bytes(table()), example_table());
        EXPECT_EQ(entries(folder.path()), (std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }));
    }
}

// A checkout in a folder others cannot enter (a clone under /root, a home of mode 0700) still runs
// the cases that change user.
TEST_F(ProgramTest, RunsAsAnotherUserFromAFolderThatUserCannotEnter)
{
    if (const std::string why = cannot_run_as(NOBODY); !why.empty())
        GTEST_SKIP() << why;
    const ScratchFolder checkout; // mkdtemp makes it 0700, as /root is
    fs::copy_file(QELSET_PROGRAM, checkout / "qelset");
    write_bytes(settings(), example_settings());
    ASSERT_EQ(::chown(folder.path().c_str(), NOBODY, NOBODY), 0);
    options.program = checkout / "qelset";
    options.user = NOBODY;
    const RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, 0) << "126 or 127: the program could not be started";
    EXPECT_EQ(run.output, console_bytes(SUCCESS));
    EXPECT_EQ(read_bytes(table()), example_table());
}

// The program takes no arguments and reads no environment: naming another file changes nothing.
TEST_F(ProgramTest, ArgumentsAndEnvironmentChangeNothing)
{
    write_bytes(folder / "OTHER.DAT", example_settings());
    options.arguments = { "OTHER.DAT", "/?", "--help", "-o", "OTHER.SYS", "" };
    options.environment = { "QELSET=OTHER.DAT", "QELSET.DAT=OTHER.DAT", "PWD=/", "HOME=/nonexistent",
        "TMPDIR=/nonexistent", "LANG=tr_TR.UTF-8", "LC_ALL=tr_TR.UTF-8", "POSIXLY_CORRECT=1" };
    const RunResult without_settings = run_program(options);
    EXPECT_EQ(without_settings.exit_code, 0);
    EXPECT_EQ(without_settings.output, console_bytes(NOT_FOUND));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "OTHER.DAT" });

    write_bytes(settings(), example_settings());
    const RunResult with_settings = run_program(options);
    EXPECT_EQ(with_settings.exit_code, 0);
    EXPECT_EQ(with_settings.output, console_bytes(SUCCESS));
    EXPECT_EQ(with_settings.errors, "");
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string> { "KOQEL.SYS", "OTHER.DAT", "QELSET.DAT" }));
}

} // namespace
} // namespace qel::test
