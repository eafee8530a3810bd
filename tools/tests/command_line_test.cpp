// The qel program as a user runs it: exit statuses, where diagnostics go, and what gets written.
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace qel::tool::test {
namespace {

using namespace qel::test;

// Index 2 is the file's third line, which is why the expected text below starts with WARN.DAT:3:1.
// The file still compiles: plain check exits 0 with a warning, and --strict turns the same finding
// into an error with status 1.
std::string with_warning()
{
    std::vector<std::string> lines = numbered_lines();
    lines[2] = "300";
    return crlf_lines(lines);
}

std::string failing() { return crlf_lines({ "no sections here", "1", "2" }); }

// GoogleTest builds a new fixture for every test, so each starts with a fresh scratch folder and
// the four files SetUp writes there. A table built in one test is not there in the next.
class QelProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name qel reads when check or build is given no file, so the tests can run both
        // without one.
        write_bytes(scratch.path() / "QELSET.DAT", example_settings());
        write_bytes(scratch.path() / "WARN.DAT", with_warning());
        write_bytes(scratch.path() / "BAD.DAT", failing());
        // As Notepad saves "Unicode" text: the byte-order mark, then two bytes a character.
        write_bytes(scratch.path() / "UTF16.DAT",
            std::string("\xFF\xFE-\0"
                        "1\0\r\0\n\0",
                10));
    }

    // Runs qel in the scratch folder; its output is captured unless it goes to the file named.
    RunResult qel(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
        const std::string& output = "")
    {
        RunOptions options;
        options.program = QEL_PROGRAM;
        options.folder = scratch.path();
        options.arguments = arguments;
        options.input = input;
        // A named output is opened by run_program as a file. The terminal test relies on this to
        // put a device where standard output goes.
        if (!output.empty()) {
            options.output = Output::File;
            options.output_file = output;
        }
        return run_program(options);
    }

    ScratchFolder scratch;
};

// One run of qel and what it must give. The words are looked for anywhere in standard error, so a
// case can pin down the position and the start of a message without its whole text.
struct StatusCase {
    std::vector<std::string> arguments;
    int exit_code;
    const char* error_words; // in standard error; empty when nothing may be printed there
};

TEST_F(QelProgram, ExitStatusesAndDiagnostics)
{
    // The statuses kept apart here: 0 for success, warnings included, 1 for content that fails,
    // and 2 for a wrong command line or a file that cannot be read. With several files the worst
    // counts: QELSET.DAT, BAD.DAT and WARN.DAT give 1, while MISSING.DAT with BAD.DAT gives 2.
    const StatusCase cases[] = {
        { { "check" }, 0, "" },
        { { "check", "WARN.DAT" }, 0, "WARN.DAT:3:1: warning: value 300" },
        { { "check", "--strict", "WARN.DAT" }, 1, "WARN.DAT:3:1: error: value 300" },
        { { "check", "--strict", "-Wno-byte-range", "WARN.DAT" }, 0, "" },
        { { "check", "BAD.DAT" }, 1, "BAD.DAT:4:1: error: no marker" },
        { { "check", "QELSET.DAT", "BAD.DAT", "WARN.DAT" }, 1, "BAD.DAT:4:1: error" },
        { { "check", "MISSING.DAT", "BAD.DAT" }, 2, "MISSING.DAT: error: cannot read" },
        { { "check", "." }, 2, ".: error: cannot read" },
        { { "check", "UTF16.DAT" }, 1, "UTF16.DAT:1:1: error: this file is UTF-16; save it as ANSI/ASCII text" },
        { { "check", "-Wno-nonsense" }, 2, "qel: error: -Wno-nonsense" },
        { { "check", "--frobnicate" }, 2, "qel: error" },
        { {}, 2, "qel: error" },
        // An unknown option where the command goes is named, as it is after a command.
        { { "--verison" }, 2, "not expected: --verison" },
        { { "-v" }, 2, "not expected: -v" },
        { { "help", "help" }, 0, "" },
        { { "help", "nothing" }, 2, "no command named 'nothing'" },
        { { "dump", "BAD.DAT" }, 1, "BAD.DAT: error: at byte offset 24: the file is 24 bytes long" },
        { { "dump", "MISSING.SYS" }, 2, "MISSING.SYS: error: cannot read" },
        { { "build", "BAD.DAT", "-o", "NEW.SYS" }, 1, "BAD.DAT:4:1: error" },
        { { "build", "WARN.DAT", "-o", "NEW.SYS", "--strict" }, 1, "error: value 300" },
    };
    for (const StatusCase& status : cases) {
        std::string command;
        for (const std::string& argument : status.arguments)
            command += argument + " ";
        const RunResult run = qel(status.arguments);
        EXPECT_EQ(run.exit_code, status.exit_code) << command << "\n" << run.errors;
        // An empty string is found in any text, so silence needs its own exact comparison.
        if (*status.error_words == '\0')
            EXPECT_EQ(run.errors, "") << command;
        else
            EXPECT_NE(run.errors.find(status.error_words), std::string::npos) << command << "\n" << run.errors;
    }
    // Both build cases name NEW.SYS, one failing on a missing marker and one on a warning made an
    // error by --strict; neither may leave a table behind.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "NEW.SYS"));
}

TEST_F(QelProgram, HelpAndVersionGoToStandardOutput)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {
             { "--help" }, { "help" }, { "help", "check" }, { "build", "--help" }, { "dump", "-h" } }) {
        const RunResult run = qel(arguments);
        EXPECT_EQ(run.exit_code, 0) << arguments.back();
        EXPECT_NE(run.output.find("Usage:"), std::string::npos) << arguments.back();
        EXPECT_EQ(run.errors, "");
    }
    EXPECT_NE(qel({ "help", "build" }).output.find("-o,--output"), std::string::npos);
    // "qel help" is qel's own help, as the manual page says, not the help of the help command.
    EXPECT_EQ(qel({ "help" }).output, qel({ "--help" }).output);
    // Naming the help command, as an argument or through --help, gives that command's own page
    // instead.
    EXPECT_NE(qel({ "help", "help" }).output.find("Usage: qel help"), std::string::npos);
    EXPECT_NE(qel({ "help", "--help" }).output.find("Usage: qel help"), std::string::npos);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {
             { "--version" }, { "check", "--version" }, { "diff", "--version" }, { "help", "--version" } }) {
        const RunResult run = qel(arguments);
        EXPECT_EQ(run.exit_code, 0) << arguments[0] << "\n" << run.errors;
        // The whole output is compared, so the version line must stand alone, whichever command
        // the option follows.
        EXPECT_EQ(run.output, "qel " QEL_VERSION_TEXT "\n") << arguments[0];
    }
}

TEST_F(QelProgram, BuildWritesWhatQelsetWritesAndNothingOnFailure)
{
    const std::optional<std::string> expected = table_from_qelset(example_settings());
    // The value is dereferenced below, so the test has to stop here if the compiler gave no table.
    ASSERT_TRUE(expected);
    EXPECT_EQ(qel({ "build" }).exit_code, 0);
    EXPECT_EQ(read_bytes(scratch.path() / "KOQEL.SYS"), *expected);
    // The settings come from standard input and the table goes to standard output, which must
    // carry its bytes and nothing else.
    EXPECT_EQ(qel({ "build", "-", "-o", "-" }, (scratch.path() / "QELSET.DAT").string()).output, *expected);

    // Known old contents show that a failed build leaves an existing table as it was, not emptied
    // or removed.
    write_bytes(scratch.path() / "KOQEL.SYS", "the old table");
    EXPECT_EQ(qel({ "build", "BAD.DAT" }).exit_code, 1);
    EXPECT_EQ(read_bytes(scratch.path() / "KOQEL.SYS"), "the old table");
    // The settings are good here and the output cannot be written, hence status 2 and not 1.
    std::filesystem::create_directory(scratch.path() / "FOLDER.SYS");
    const RunResult into_folder = qel({ "build", "-o", "FOLDER.SYS" });
    EXPECT_EQ(into_folder.exit_code, 2);
    EXPECT_NE(into_folder.errors.find("FOLDER.SYS: error"), std::string::npos) << into_folder.errors;
}

// Descriptors left open by a build tool push the table's descriptor up to any number.
TEST_F(QelProgram, BuildWithInheritedDescriptorsOfAnyNumber)
{
    const std::optional<std::string> expected = table_from_qelset(example_settings());
    ASSERT_TRUE(expected);
    // POSIX hands out the lowest free descriptor, so with 0 to 2 in use the first one qel can open
    // is 63, 64 or 1101.
    for (const int highest : { 62, 63, 1100 }) {
        SCOPED_TRACE(testing::Message() << "descriptors 3 to " << highest << " inherited");
        // Written anew in every round; otherwise the table left by the round before would pass for
        // this one's.
        write_bytes(scratch.path() / "KOQEL.SYS", "the old table");
        RunOptions options;
        options.program = QEL_PROGRAM;
        options.arguments = { "build" };
        options.folder = scratch.path();
        options.inherited_up_to = highest;
        const RunResult run = run_program(options);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(read_bytes(scratch.path() / "KOQEL.SYS"), *expected);
        // The four files from SetUp and the table: a temporary file left in the folder would show
        // up here.
        EXPECT_EQ(entries(scratch.path()),
            (std::vector<std::string> { "BAD.DAT", "KOQEL.SYS", "QELSET.DAT", "UTF16.DAT", "WARN.DAT" }));
    }
}

TEST_F(QelProgram, BuildRefusesToWriteTheTableToATerminal)
{
    // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal. grantpt
    // and unlockpt must both succeed before the other end, named by ptsname, can be opened.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    // The master end stays open until the run is over, since closing it would hang up the terminal
    // qel writes to.
    const RunResult run = qel({ "build", "-o", "-" }, "/dev/null", ::ptsname(terminal));
    ::close(terminal);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.errors.find("terminal"), std::string::npos) << run.errors;
}

TEST_F(QelProgram, DumpGivesSettingsThatQelsetCompilesToTheSameTable)
{
    ASSERT_EQ(qel({ "build" }).exit_code, 0);
    const std::string table = read_bytes(scratch.path() / "KOQEL.SYS");
    const RunResult dumped = qel({ "dump" });
    EXPECT_EQ(dumped.exit_code, 0);
    // An empty optional equals no string, so dumped settings that fail to compile fail this check
    // too.
    EXPECT_EQ(table_from_qelset(dumped.output), table);
    EXPECT_EQ(qel({ "dump", "-o", "BACK.DAT" }).exit_code, 0);
    EXPECT_EQ(read_bytes(scratch.path() / "BACK.DAT"), dumped.output);
    // Under --strict a warning would give status 1, so the dumped settings must be free of them.
    EXPECT_EQ(qel({ "check", "BACK.DAT", "--strict" }).exit_code, 0);

    std::string damaged = table;
    // Adding 1 changes the byte whatever its value, as 0xFF wraps to 0.
    damaged[4] = static_cast<char>(damaged[4] + 1); // entry 1, byte 1, unlike entry 0
    write_bytes(scratch.path() / "DAMAGED.SYS", damaged);
    const RunResult refused = qel({ "dump", "DAMAGED.SYS", "-o", "OUT.DAT" });
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.errors.find("at byte offset 4"), std::string::npos) << refused.errors;
    // The table is refused before any settings are left under the output name.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "OUT.DAT"));
}

} // namespace
} // namespace qel::tool::test
