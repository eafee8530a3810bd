// Faults a new user met in the companion, each as that user met it: the output that is the input,
// inputs read whole, breaks during the write, a terminal as the input, and misleading messages.
#include "qel_run.h"
#include "support/process_watch.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>

namespace qel::tool::test {
namespace {

namespace fs = std::filesystem;

using namespace qel::test;

std::string example() { return example_settings(); }

class QelFaults : public ::testing::Test {
protected:
    void SetUp() override { write_bytes(scratch.path() / "QELSET.DAT", example()); }

    RunResult qel(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
        bool output_full = false)
    {
        return run_qel(scratch.path(), arguments, input, output_full);
    }

    ScratchFolder scratch;
};

struct SameFileCase {
    std::vector<std::string> arguments;
    const char* input; // standard input
    const char* names; // both names, as the message gives them
};

TEST_F(QelFaults, BuildRefusesToOverwriteItsOwnInputWhateverTheNames)
{
    fs::create_symlink("QELSET.DAT", scratch.path() / "LINK.DAT");
    fs::create_hard_link(scratch.path() / "QELSET.DAT", scratch.path() / "HARD.DAT");
    fs::create_directory(scratch.path() / "sub");
    const std::string settings = (scratch.path() / "QELSET.DAT").string();
    const SameFileCase cases[] = {
        { { "build", "-o", "QELSET.DAT" }, "/dev/null", "QELSET.DAT: it is the input QELSET.DAT" },
        { { "build", "QELSET.DAT", "-o", "./QELSET.DAT" }, "/dev/null",
            "./QELSET.DAT: it is the input QELSET.DAT" },
        { { "build", "LINK.DAT", "-o", "QELSET.DAT" }, "/dev/null", "QELSET.DAT: it is the input LINK.DAT" },
        { { "build", "QELSET.DAT", "-o", "LINK.DAT" }, "/dev/null", "LINK.DAT: it is the input QELSET.DAT" },
        { { "build", "HARD.DAT", "-o", "sub/../QELSET.DAT" }, "/dev/null",
            "sub/../QELSET.DAT: it is the input HARD.DAT" },
        { { "build", "-", "-o", "QELSET.DAT" }, settings.c_str(), "QELSET.DAT: it is the input <stdin>" },
    };
    for (const SameFileCase& same : cases) {
        const RunResult run = qel(same.arguments, same.input);
        EXPECT_EQ(run.exit_code, 2) << same.names << "\n" << run.errors;
        EXPECT_NE(run.errors.find(same.names), std::string::npos) << run.errors;
        EXPECT_EQ(read_bytes(scratch.path() / "QELSET.DAT"), example()) << same.names;
    }
    EXPECT_EQ(qel({ "build", "HARD.DAT", "-o", "OTHER.SYS" }).exit_code, 0);
}

// Under AddressSanitizer the program reserves terabytes of shadow memory, which no limit allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
constexpr bool SANITIZED = __has_feature(address_sanitizer);
#else
constexpr bool SANITIZED = false;
#endif

TEST_F(QelFaults, EndlessAndHugeInputsCostNoMoreMemory)
{
    if (SANITIZED)
        GTEST_SKIP() << "an address-space limit cannot hold a sanitized program";
    // /dev/zero is one endless line; a sparse 4 GiB file is as long as that and holds no CR LF.
    const int sparse = ::open((scratch.path() / "SPARSE.DAT").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(::ftruncate(sparse, off_t { 4 } << 30), 0);
    ::close(sparse);
    // Half a million numbers after the last value: a warning each, printed as they come.
    std::string trailing = example();
    for (int line = 0; line < 500000; ++line)
        trailing += "7\r\n";
    write_bytes(scratch.path() / "TRAILING.DAT", trailing);
    struct LimitedCase {
        std::vector<std::string> arguments;
        int status;
        const char* words;
    };
    const LimitedCase cases[] = {
        { { "check", "/dev/zero" }, 1, "/dev/zero:1:254: error: line is more than" },
        { { "check", "SPARSE.DAT" }, 1, "SPARSE.DAT:1:254: error: line is more than" },
        { { "dump", "/dev/zero" }, 1, "the file is more than 195 bytes long" },
        { { "dump", "SPARSE.DAT" }, 1, "the file is 4294967296 bytes long" },
        { { "explain", "/dev/zero" }, 1, "line is more than" },
        { { "check", "TRAILING.DAT" }, 0, "TRAILING.DAT:500051:1: warning: number '7' after the last value" },
    };
    for (const LimitedCase& limited : cases) {
        RunOptions options;
        options.program = QEL_PROGRAM;
        options.folder = scratch.path();
        options.arguments = limited.arguments;
        options.address_space = rlim_t { 64 } << 20;
        const RunResult run = run_program(options);
        EXPECT_EQ(run.exit_code, limited.status) << limited.arguments.back() << "\n" << run.errors.substr(0, 500);
        EXPECT_NE(run.errors.find(limited.words), std::string::npos) << limited.arguments.back() << "\n"
                                                                     << run.errors.substr(0, 500);
    }
}

constexpr const char* STRACE = "/usr/bin/strace";

// strace started in the folder by the programs' runner, in a process group of its own.
StartedProgram start_strace(const fs::path& folder, std::vector<std::string> arguments)
{
    RunOptions options;
    options.program = STRACE;
    options.folder = folder;
    options.arguments = std::move(arguments);
    return start_program(options);
}

bool strace_works()
{
    StartedProgram trace = start_strace("/", { "-o", "/dev/null", "-e", "trace=none", "/bin/true" });
    return finish_program(trace).exited_with(0);
}

// The staged table of a run, if there is one now: whatever the folder holds besides the two files.
std::optional<std::string> staged_file(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "QELSET.DAT" && name != "OUT.SYS")
            return name;
    }
    return std::nullopt;
}

// Whether the traced program is held at the entry of a flush.
bool flushing(pid_t tracer)
{
    const std::vector<pid_t> traced = children_of(tracer);
    const std::optional<WaitingCall> call = traced.empty() ? std::nullopt : waiting_call(traced.front());
    return call && (call->number == SYS_fsync || call->number == SYS_fdatasync);
}

// A break while the new table is flushed to disk: strace holds each flush for a moment, long
// enough for the signal to come in the middle of the replacement. The signal goes to the process
// group, where strace, given an output file, keeps it blocked and only the program takes it.
TEST_F(QelFaults, ABreakDuringTheFlushLeavesNoStagedFileAndAWholeTable)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    const std::optional<std::string> new_table = table_from_qelset(example());
    ASSERT_TRUE(new_table);
    const std::string old_table = "the old table";
    for (int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signal);
        write_bytes(scratch.path() / "OUT.SYS", old_table);
        StartedProgram trace = start_strace(scratch.path(),
            { "-f", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
                "inject=fsync,fdatasync:delay_enter=400000", QEL_PROGRAM, "build", "-o", "OUT.SYS" });
        const pid_t tracer = trace.pid;
        // Held at a flush while the staged file is there: the staged file's own flush, before the
        // rename that puts it in place.
        std::optional<std::string> staged;
        const bool held = wait_until([&] { return flushing(tracer) && (staged = staged_file(scratch.path())); });
        ASSERT_TRUE(held) << "the program was not seen held at the flush of a staged table";
        ASSERT_EQ(::kill(-tracer, signal), 0);
        finish_program(trace);
        EXPECT_FALSE(staged_file(scratch.path())) << *staged << " is left";
        const std::string table = read_bytes(scratch.path() / "OUT.SYS");
        EXPECT_TRUE(table == old_table || table == *new_table);
    }
}

TEST_F(QelFaults, ATerminalIsNoInput)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    // A reader that waited for typed lines would be ended by the runner's alarm.
    for (const std::vector<std::string>& arguments :
        std::vector<std::vector<std::string>> { { "build", "-", "-o", "T.SYS" }, { "check", "-" } }) {
        const RunResult run = qel(arguments, ::ptsname(terminal));
        EXPECT_EQ(run.exit_code, 2) << arguments[0] << "\n" << run.errors;
        EXPECT_NE(run.errors.find("standard input is a terminal"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("redirect a file"), std::string::npos) << run.errors;
    }
    ::close(terminal);
    EXPECT_FALSE(fs::exists(scratch.path() / "T.SYS"));
}

TEST_F(QelFaults, MessagesSayWhatIsWrong)
{
    fs::create_directory(scratch.path() / "FOLDER");
    write_bytes(scratch.path() / "ONE.SYS", "x");
    struct MessageCase {
        std::vector<std::string> arguments;
        int status;
        const char* words;
    };
    const MessageCase cases[] = {
        { { "frob" }, 2, "unknown command 'frob'; the commands are check, build, dump, diff, explain, help" },
        { { "build", "-o", "FOLDER" }, 2, "FOLDER: error: cannot be created: it is a folder" },
        { { "build", "-o", std::string(256, 'n') }, 2, "(at most 255 bytes, no leading blank)" },
        { { "dump", "ONE.SYS" }, 1, "the file is 1 byte long;" },
    };
    for (const MessageCase& message : cases) {
        const RunResult run = qel(message.arguments);
        EXPECT_EQ(run.exit_code, message.status) << message.arguments[0] << "\n" << run.errors;
        EXPECT_NE(run.errors.find(message.words), std::string::npos) << run.errors;
    }
    // Output that cannot be written is an error, as in the usual tools; so is each command's.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {
             { "--help" }, { "--version" }, { "explain" }, { "check", "--format=json" } }) {
        const RunResult run = qel(arguments, "/dev/null", true);
        EXPECT_EQ(run.exit_code, 2) << arguments[0];
        EXPECT_NE(run.errors.find("cannot write standard output"), std::string::npos) << run.errors;
    }
}

// A reader that closes early, as head does: the tool ends as cat and grep end, by the signal (or
// with its status where the signal is blocked), and says nothing.
TEST_F(QelFaults, AReaderThatClosesEarlyEndsTheToolQuietly)
{
    std::string trailing = example();
    for (int line = 0; line < 20000; ++line)
        trailing += "7\r\n";
    write_bytes(scratch.path() / "BIG.DAT", trailing);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {
             { "check", "--format=json", "BIG.DAT" }, { "explain" }, { "--help" }, { "build", "-o", "-" } }) {
        RunOptions options;
        options.program = QEL_PROGRAM;
        options.folder = scratch.path();
        options.arguments = arguments;
        options.output = Output::ReaderGone;
        const RunResult run = run_program(options);
        EXPECT_TRUE(run.killed_by(SIGPIPE) || run.exited_with(128 + SIGPIPE)) << arguments[0] << ": " << run;
        EXPECT_EQ(run.errors, "") << arguments[0];
    }
}

TEST_F(QelFaults, DiffReadsStandardInputOnceWhenBothSidesNameIt)
{
    ASSERT_EQ(qel({ "build", "-o", "T.SYS" }).exit_code, 0);
    for (const char* input : { "QELSET.DAT", "T.SYS" }) {
        const RunResult run = qel({ "diff", "-", "-" }, (scratch.path() / input).string());
        EXPECT_EQ(run.exit_code, 0) << input << "\n" << run.errors;
        EXPECT_EQ(run.output, "") << input;
    }
}

// The host refuses a table no one may write, for root as well, without an error number.
TEST_F(QelFaults, AReadOnlyOutputIsSaidToBeReadOnly)
{
    write_bytes(scratch.path() / "RO.SYS", "the old table");
    fs::permissions(
        scratch.path() / "RO.SYS", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult run = qel({ "build", "-o", "RO.SYS" });
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.errors.find("RO.SYS: error: cannot be created: it is read-only"), std::string::npos)
        << run.errors;
    EXPECT_EQ(read_bytes(scratch.path() / "RO.SYS"), "the old table");
}

} // namespace
} // namespace qel::tool::test
