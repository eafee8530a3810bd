// Faults a new user met in the companion, each as that user met it: the output that is the input,
// inputs read whole, breaks during the write, a terminal as the input, and misleading messages.
#include "qel_run.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>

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

bool strace_works() { return std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0; }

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
        const pid_t tracer = ::fork();
        if (tracer == 0) {
            ::setpgid(0, 0);
            if (::chdir(scratch.path().c_str()) != 0)
                ::_exit(126);
            ::execlp("strace", "strace", "-f", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
                "inject=fsync,fdatasync:delay_enter=400000", QEL_PROGRAM, "build", "-o", "OUT.SYS",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(tracer, tracer); // whichever of the two runs first
        std::optional<std::string> staged;
        for (int wait = 0; wait < 5000 && !staged; ++wait) {
            ::usleep(1000);
            staged = staged_file(scratch.path());
        }
        ASSERT_TRUE(staged) << "no staged file appeared";
        ::usleep(100000); // into the held flush
        ASSERT_EQ(::kill(-tracer, signal), 0);
        int status = 0;
        ::waitpid(tracer, &status, 0);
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

} // namespace
} // namespace qel::tool::test
