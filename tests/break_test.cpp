// The built program interrupted in the middle of its run: breaks, terminations and stops, an
// address-space limit too small for its working storage, and a virtual console's lock flags.
#include "support/expected_output.h"
#include "support/free_console.h"
#include "support/process_watch.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/kd.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qel::test;

const std::string BANNER = console_bytes();
const std::string SUCCESS_BYTES = console_bytes(SUCCESS);
const std::string NOT_ENOUGH_RAM = "\r\nNot enough RAM\r\n";
const std::string OLD_TABLE = "the table before the run";

// A scratch folder holding the old table, as every run here starts.
struct RunFolder {
    ScratchFolder scratch;
    const fs::path& path = scratch.path();

    RunFolder() { write_bytes(scratch / "KOQEL.SYS", OLD_TABLE); }
    // What the folder holds besides the two files every test starts with.
    std::vector<std::string> strays() const
    {
        std::vector<std::string> names = entries(path);
        std::erase_if(names, [](const std::string& name) { return name == "QELSET.DAT" || name == "KOQEL.SYS"; });
        return names;
    }
};

// The program started in the folder, on the console as its own terminal when one is named, with
// one signal ignored when one is named.
StartedProgram start(const fs::path& folder, const char* console = nullptr, int ignored_signal = 0)
{
    RunOptions options;
    options.folder = folder;
    options.console = console;
    options.ignored_signal = ignored_signal;
    return start_program(options);
}

// Opens the writing end of the named pipe once the program has opened it for reading. A program
// that ended first never will: waiting out the time would only hide why.
int writer_of(const fs::path& pipe, pid_t reader)
{
    int fd = -1;
    wait_until([&] {
        fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 || errno != ENXIO || has_ended(reader);
    });
    return fd;
}

// Opens the named pipe that a program reads as its settings file and feeds it the example up to
// its second value; gives the writing end, or -1, once the program waits inside the first section
// for the rest. reader is the test's own child, whose end stops the wait; program is the process
// that reads, that child or one it started.
int hold_in_first_section(const fs::path& pipe, pid_t reader, pid_t program)
{
    const int writer = writer_of(pipe, reader);
    // Code 126 is the start's own: the console could not be made the program's terminal.
    EXPECT_GE(writer, 0) << (has_ended(reader) ? "the program ended before it opened the pipe" : "");
    const std::string settings = example_settings();
    const std::string start_of_file = settings.substr(0, settings.find("  36")); // up to the first value
    EXPECT_EQ(::write(writer, start_of_file.data(), start_of_file.size()), ssize_t(start_of_file.size()));
    const bool waiting = writer >= 0
        && wait_until([&] { return waits_reading(program, pipe) || has_ended(reader); }) && !has_ended(reader);
    EXPECT_TRUE(waiting) << "the program did not come to wait for the rest of its settings";
    return writer;
}

// Writes the rest of the example's numbers and closes the pipe.
void complete_settings(int& writer)
{
    const std::string settings = example_settings();
    const std::string rest = settings.substr(settings.find("  36"));
    EXPECT_EQ(::write(writer, rest.data(), rest.size()), ssize_t(rest.size()));
    ::close(writer);
    writer = -1;
}

// The program started on a named pipe as its settings file, waiting inside the first section.
struct HeldRun {
    RunFolder folder;
    StartedProgram child;
    int writer = -1;

    explicit HeldRun(const char* console = nullptr, int ignored_signal = 0)
    {
        EXPECT_EQ(::mkfifo((folder.path / "QELSET.DAT").c_str(), 0644), 0);
        child = start(folder.path, console, ignored_signal);
        writer = hold_in_first_section(folder.path / "QELSET.DAT", child.pid, child.pid);
    }
    void complete() { complete_settings(writer); }
    RunResult end()
    {
        RunResult ending = finish_program(child);
        if (writer >= 0)
            ::close(writer);
        return ending;
    }
};

struct SignalCase {
    int signal;
    const char* name;
    bool ends_with_code_0; // otherwise it ends the program by itself
};

TEST(Breaks, EndTheHeldRunAndLeaveTheTable)
{
    const SignalCase cases[] = {
        { SIGINT, "Ctrl-C", true },
        { SIGQUIT, "Ctrl-\\ for Ctrl-Break", true },
        { SIGTERM, "SIGTERM", false },
        { SIGHUP, "SIGHUP", false },
    };
    for (const SignalCase& test : cases) {
        SCOPED_TRACE(test.name);
        HeldRun run;
        ASSERT_EQ(::kill(run.child.pid, test.signal), 0);
        const RunResult ending = run.end();
        if (test.ends_with_code_0)
            EXPECT_TRUE(ending.exited_with(0)) << ending;
        else
            EXPECT_TRUE(ending.killed_by(test.signal)) << ending;
        EXPECT_EQ(ending.output, BANNER);
        EXPECT_EQ(read_bytes(run.folder.path / "KOQEL.SYS"), OLD_TABLE);
        EXPECT_TRUE(run.folder.strays().empty());
    }
}

// A signal ignored when the program starts (nohup, a background job) stays ignored: the run goes
// on to its end and its message.
TEST(Breaks, SignalsIgnoredAtStartStayIgnored)
{
    for (const int signal : { SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP }) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        HeldRun run(nullptr, signal);
        ASSERT_EQ(::kill(run.child.pid, signal), 0);
        run.complete();
        const RunResult ending = run.end();
        EXPECT_TRUE(ending.exited_with(0)) << ending;
        EXPECT_EQ(ending.output, SUCCESS_BYTES);
    }
}

TEST(Breaks, StopAndContinueTheRun)
{
    HeldRun run;
    ASSERT_EQ(::kill(run.child.pid, SIGTSTP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(run.child.pid, &status, WUNTRACED), run.child.pid);
    EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << "status " << status;
    ASSERT_EQ(::kill(run.child.pid, SIGCONT), 0);
    run.complete();
    const RunResult ending = run.end();
    EXPECT_TRUE(ending.exited_with(0)) << ending;
    EXPECT_EQ(ending.output, SUCCESS_BYTES);
    EXPECT_EQ(read_bytes(run.folder.path / "KOQEL.SYS").size(), 195u);
}

// A break at any moment, the table file being replaced included: the table is the old one or the
// new one, never anything between, and nothing staged is left.
TEST(Breaks, AtAnyMomentLeaveAWholeTable)
{
    RunFolder reference;
    write_bytes(reference.path / "QELSET.DAT", example_settings());
    StartedProgram first = start(reference.path);
    ASSERT_TRUE(finish_program(first).exited_with(0));
    const std::string new_table = read_bytes(reference.path / "KOQEL.SYS");

    std::mt19937 random(4);
    for (int signal : { SIGINT, SIGTERM }) {
        for (int run = 0; run < 120; ++run) {
            RunFolder folder;
            write_bytes(folder.path / "QELSET.DAT", example_settings());
            StartedProgram child = start(folder.path);
            ::usleep(std::uniform_int_distribution<unsigned>(0, 2500)(random));
            ::kill(child.pid, signal);
            const RunResult ending = finish_program(child);
            SCOPED_TRACE(testing::Message() << "signal " << signal << ", run " << run);

            const bool finished = ending.exited_with(0) && ending.output == SUCCESS_BYTES;
            // A break stops the output where it is, inside the banner or the message too.
            const bool broken = (signal == SIGINT ? ending.exited_with(0) : ending.killed_by(signal))
                && SUCCESS_BYTES.compare(0, ending.output.size(), ending.output) == 0;
            // Before the handlers are in place the signal's default action ends it.
            const bool before_start = ending.killed_by(signal) && ending.output.empty();
            EXPECT_TRUE(finished || broken || before_start) << ending;
            const std::string table = read_bytes(folder.path / "KOQEL.SYS");
            EXPECT_TRUE(table == OLD_TABLE || table == new_table);
            if (finished) {
                EXPECT_EQ(table, new_table);
            }
            EXPECT_TRUE(folder.strays().empty());
        }
    }
}

enum class Outcome { CannotStart, NotEnoughRam, Success, Other };

Outcome outcome_of(const RunResult& ending)
{
    if (ending.output.empty() && !ending.exited_with(0))
        return Outcome::CannotStart;
    if (ending.output == NOT_ENOUGH_RAM && ending.exited_with(8))
        return Outcome::NotEnoughRam;
    if (ending.output == SUCCESS_BYTES && ending.exited_with(0))
        return Outcome::Success;
    return Outcome::Other;
}

// Every address-space limit, in page steps from one the program cannot start under to one it runs
// under: it cannot start, or it refuses with "Not enough RAM", or it does the whole job; never a
// crash once started, never half a message.
TEST(Memory, EveryAddressSpaceLimitEndsCleanly)
{
    constexpr rlim_t PAGE = 4096;
    constexpr rlim_t LOWEST = rlim_t { 256 } * 1024;
    constexpr rlim_t HIGHEST = rlim_t { 64 } * 1024 * 1024;
    std::vector<Outcome> outcomes;
    for (rlim_t limit = LOWEST; limit <= HIGHEST && (outcomes.empty() || outcomes.back() != Outcome::Success);
         limit += PAGE) {
        RunFolder folder;
        write_bytes(folder.path / "QELSET.DAT", example_settings());
        RunOptions options;
        options.folder = folder.path;
        options.address_space = limit;
        const RunResult ending = run_program(options);
        outcomes.push_back(outcome_of(ending));
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        ASSERT_NE(outcomes.back(), Outcome::Other) << ending << ", output " << ending.output;
        if (outcomes.back() != Outcome::Success) {
            EXPECT_EQ(read_bytes(folder.path / "KOQEL.SYS"), OLD_TABLE);
            EXPECT_TRUE(folder.strays().empty());
        }
    }
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.front(), Outcome::CannotStart);
    EXPECT_EQ(outcomes.back(), Outcome::Success);
    EXPECT_TRUE(std::is_sorted(outcomes.begin(), outcomes.end()));
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), Outcome::NotEnoughRam), outcomes.end());
}

// A descriptor of its own for each look: the end of a program that led the console's session hangs
// up every descriptor opened before.
int flags_of_console(const std::string& console)
{
    const int fd = ::open(console.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    char flags = 0;
    EXPECT_EQ(::ioctl(fd, KDGKBLED, &flags), 0);
    ::close(fd);
    return static_cast<unsigned char>(flags);
}

void set_console_flags(const std::string& console, int flags)
{
    const int fd = ::open(console.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    EXPECT_EQ(::ioctl(fd, KDSKBLED, static_cast<unsigned long>(flags)), 0);
    ::close(fd);
}

TEST(Keyboard, VirtualConsoleLocksDuringAndAfterTheRun)
{
    const FreeConsole console;
    if (console.path().empty())
        GTEST_SKIP() << console.why_none();
    constexpr int SCROLL = LED_SCR, NUM = LED_NUM, CAPS = LED_CAP;
    const int found = flags_of_console(console.path());
    const int defaults = found & 0x70;
    for (int locks : { 0, NUM, NUM | SCROLL, CAPS, CAPS | NUM | SCROLL }) {
        for (int way : { 0, SIGINT, SIGTSTP }) {
            SCOPED_TRACE(testing::Message() << "locks " << locks << ", signal " << way);
            const int at_start = defaults | locks;
            const int running = (at_start | CAPS) & ~NUM;
            set_console_flags(console.path(), at_start);
            HeldRun run(console.path().c_str());
            EXPECT_EQ(flags_of_console(console.path()), running);
            set_console_flags(console.path(), running ^ SCROLL); // a lock toggled during the run
            if (way == SIGINT) {
                ::kill(run.child.pid, SIGINT);
            } else {
                if (way == SIGTSTP) {
                    // The program leads a session of its own, so nothing stops it: the locks are
                    // given back for the stop and set again right after, the toggle undone.
                    ::kill(run.child.pid, SIGTSTP);
                    EXPECT_TRUE(wait_until([&] { return flags_of_console(console.path()) == running; }))
                        << "the locks were not set again after the stop";
                }
                run.complete();
            }
            const RunResult ending = run.end();
            EXPECT_TRUE(ending.exited_with(0)) << ending;
            EXPECT_EQ(flags_of_console(console.path()), at_start);
        }
    }
    set_console_flags(console.path(), found);
}

// Another process that has a console as its terminal, as a login or another test's program has:
// the console claimed while it does is another one, and the program runs there.
TEST(Keyboard, AConsoleInUseIsPassedOver)
{
    const FreeConsole first;
    if (first.path().empty())
        GTEST_SKIP() << first.why_none();
    int holding[2], done[2];
    ASSERT_EQ(::pipe2(holding, O_CLOEXEC) | ::pipe2(done, O_CLOEXEC), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(holding[0]);
        ::close(done[1]); // the test's close of its own is the sign to end
        ::setsid();
        const int console = ::open(first.path().c_str(), O_RDWR);
        if (console < 0 || ::ioctl(console, TIOCSCTTY, 0) != 0)
            ::_exit(1);
        (void)!::write(holding[1], "h", 1);
        char end = 0;
        (void)!::read(done[0], &end, 1); // until the test has run its program
        ::_exit(0);
    }
    ::close(holding[1]);
    ::close(done[0]);
    char held = 0;
    EXPECT_EQ(::read(holding[0], &held, 1), 1) << "the other process could not take " << first.path();
    ::close(holding[0]);
    {
        const FreeConsole second;
        ASSERT_FALSE(second.path().empty()) << second.why_none();
        EXPECT_NE(second.path(), first.path());
        HeldRun run(second.path().c_str());
        run.complete();
        const RunResult ending = run.end();
        EXPECT_TRUE(ending.exited_with(0)) << ending;
        EXPECT_EQ(ending.output, SUCCESS_BYTES);
    }
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Two runs on the console in one session, as `qelset & qelset` from a shell on it: the second is
// the session's leader and starts when the test says so; the first is started by it at once. The
// first is no child of the test, so only its output is seen, to its end.
struct TwoRuns {
    RunFolder first_folder, second_folder;
    pid_t leader = -1;
    int first_output = -1, second_output = -1;
    int go = -1; // a byte written here starts the second run

    explicit TwoRuns(const std::string& console)
    {
        for (const RunFolder* folder : { &first_folder, &second_folder })
            EXPECT_EQ(::mkfifo((folder->path / "QELSET.DAT").c_str(), 0644), 0);
        int first[2], second[2], start_second[2];
        EXPECT_EQ(::pipe2(first, O_CLOEXEC) | ::pipe2(second, O_CLOEXEC) | ::pipe2(start_second, O_CLOEXEC), 0);
        leader = ::fork();
        if (leader == 0) {
            ::setsid();
            const int terminal = ::open(console.c_str(), O_RDWR);
            if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0)
                ::_exit(126);
            ::dup2(terminal, 20); // kept open, as start() keeps it
            ::close(terminal);
            const int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, 0);
            if (::fork() == 0)
                become_program(first_folder.path, first[1]);
            char byte = 0;
            if (::read(start_second[0], &byte, 1) != 1)
                ::_exit(125);
            become_program(second_folder.path, second[1]);
        }
        ::close(first[1]);
        ::close(second[1]);
        ::close(start_second[0]);
        first_output = first[0];
        second_output = second[0];
        go = start_second[1];
    }
    ~TwoRuns()
    {
        for (const int fd : { first_output, second_output, go }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    TwoRuns(const TwoRuns&) = delete;
    TwoRuns& operator=(const TwoRuns&) = delete;

    [[noreturn]] static void become_program(const fs::path& folder, int output)
    {
        ::dup2(output, 1);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execl(QELSET_PROGRAM, QELSET_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
};

// The first run on a console has its keyboard; a second that overlaps it leaves the keyboard
// alone, or, ending last, it would put back the locks as the first had set them, for good.
TEST(Keyboard, AnOverlappingRunLeavesTheKeyboardToTheFirst)
{
    const FreeConsole console;
    if (console.path().empty())
        GTEST_SKIP() << console.why_none();
    const int found = flags_of_console(console.path());
    const int at_start = (found & 0x70) | LED_NUM;
    const int running = (at_start | LED_CAP) & ~LED_NUM;
    set_console_flags(console.path(), at_start);
    {
        TwoRuns runs(console.path());
        const fs::path first_settings = runs.first_folder.path / "QELSET.DAT";
        pid_t first_program = -1;
        wait_until([&] {
            const std::vector<pid_t> started = children_of(runs.leader);
            first_program = started.empty() ? -1 : started.front();
            return first_program > 0;
        });
        int first = hold_in_first_section(first_settings, runs.leader, first_program);
        EXPECT_EQ(flags_of_console(console.path()), running);
        ASSERT_EQ(::write(runs.go, "g", 1), 1);
        int second = hold_in_first_section(runs.second_folder.path / "QELSET.DAT", runs.leader, runs.leader);
        EXPECT_EQ(flags_of_console(console.path()), running);

        complete_settings(first);
        std::string first_output;
        EXPECT_TRUE(drain(runs.first_output, first_output));
        EXPECT_EQ(first_output, SUCCESS_BYTES);
        EXPECT_EQ(flags_of_console(console.path()), at_start)
            << "the first run gives the keyboard back as it found it";

        complete_settings(second);
        StartedProgram second_run { runs.leader, runs.second_output, -1 };
        runs.second_output = -1;
        const RunResult second_ending = finish_program(second_run);
        EXPECT_TRUE(second_ending.exited_with(0)) << second_ending;
        EXPECT_EQ(second_ending.output, SUCCESS_BYTES);
        EXPECT_EQ(flags_of_console(console.path()), at_start)
            << "the second run changed the keyboard and gave back the first's locks";
    }
    set_console_flags(console.path(), found);
}

} // namespace
