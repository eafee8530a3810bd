// The built program interrupted in the middle of its run: breaks, terminations and stops, an
// address-space limit too small for its working storage, and a virtual console's lock flags.
#include "support/expected_output.h"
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
#include <poll.h>
#include <random>
#include <string>
#include <sys/file.h>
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

// Reads a program's output until its end, or until nothing came for ten seconds.
std::string output_to_end(int output)
{
    std::string bytes;
    char buffer[4096];
    pollfd readable { output, POLLIN, 0 };
    while (::poll(&readable, 1, 10000) > 0) {
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Opens the writing end of the named pipe once the program has opened it for reading. A program
// that ended first never will: waiting out the time would only hide why.
int writer_of(const fs::path& pipe, pid_t reader)
{
    for (int attempt = 0; attempt < 5000 && !has_ended(reader); ++attempt) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO)
            return fd;
        ::usleep(1000);
    }
    return -1;
}

// Opens the named pipe that a program reads as its settings file and feeds it the example up to
// its second value, so that the program waits inside the first section; gives the writing end,
// or -1.
int hold_in_first_section(const fs::path& pipe, pid_t reader)
{
    const int writer = writer_of(pipe, reader);
    // Code 126 is the start's own: the console could not be made the program's terminal.
    EXPECT_GE(writer, 0) << (has_ended(reader) ? "the program ended before it opened the pipe" : "");
    const std::string settings = example_settings();
    const std::string start_of_file = settings.substr(0, settings.find("  36")); // up to the first value
    EXPECT_EQ(::write(writer, start_of_file.data(), start_of_file.size()), ssize_t(start_of_file.size()));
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

// The program started on a named pipe as its settings file, holding it inside the first section.
struct HeldRun {
    RunFolder folder;
    StartedProgram child;
    int writer = -1;

    explicit HeldRun(const char* console = nullptr, int ignored_signal = 0)
    {
        EXPECT_EQ(::mkfifo((folder.path / "QELSET.DAT").c_str(), 0644), 0);
        child = start(folder.path, console, ignored_signal);
        writer = hold_in_first_section(folder.path / "QELSET.DAT", child.pid);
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
        ::usleep(20000); // into the read that waits for the rest of the file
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
        ::usleep(20000);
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
    ::usleep(20000);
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

// On a Linux virtual console the program's own terminal, as root can arrange it.
constexpr const char* CONSOLE = "/dev/tty12";

// A descriptor of its own for each look: the end of a program that led the console's session hangs
// up every descriptor opened before.
int open_console() { return ::open(CONSOLE, O_RDONLY | O_NOCTTY | O_CLOEXEC); }

bool console_available()
{
    const int fd = ::geteuid() == 0 ? open_console() : -1;
    char type = 0;
    const bool available = fd >= 0 && ::ioctl(fd, KDGKBTYPE, &type) == 0;
    if (fd >= 0)
        ::close(fd);
    return available;
}

// A terminal is the controlling one of one session at a time, so a second run of the console
// tests at the same moment (another build's, another checkout's) would have its program refused
// the console before it starts, and each would see the other's lock changes. Runs on one console
// take turns by a lock on the device itself.
class ConsoleTurn {
public:
    ConsoleTurn()
        : fd_(open_console())
    {
        for (int attempt = 0; fd_ >= 0 && attempt < 600; ++attempt) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            ::usleep(100000);
        }
    }
    ~ConsoleTurn()
    {
        if (fd_ >= 0)
            ::close(fd_); // the lock goes with the last descriptor of this open
    }
    ConsoleTurn(const ConsoleTurn&) = delete;
    ConsoleTurn& operator=(const ConsoleTurn&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

int flags_of_console()
{
    const int fd = open_console();
    char flags = 0;
    EXPECT_EQ(::ioctl(fd, KDGKBLED, &flags), 0);
    ::close(fd);
    return static_cast<unsigned char>(flags);
}

void set_console_flags(int flags)
{
    const int fd = open_console();
    EXPECT_EQ(::ioctl(fd, KDSKBLED, static_cast<unsigned long>(flags)), 0);
    ::close(fd);
}

TEST(Keyboard, VirtualConsoleLocksDuringAndAfterTheRun)
{
    if (!console_available())
        GTEST_SKIP() << "no Linux virtual console to make the program's terminal";
    const ConsoleTurn turn;
    ASSERT_TRUE(turn.held()) << "the console was not given up by another run within a minute";
    constexpr int SCROLL = LED_SCR, NUM = LED_NUM, CAPS = LED_CAP;
    const int found = flags_of_console();
    const int defaults = found & 0x70;
    for (int locks : { 0, NUM, NUM | SCROLL, CAPS, CAPS | NUM | SCROLL }) {
        for (int way : { 0, SIGINT, SIGTSTP }) {
            SCOPED_TRACE(testing::Message() << "locks " << locks << ", signal " << way);
            const int at_start = defaults | locks;
            set_console_flags(at_start);
            HeldRun run(CONSOLE);
            ::usleep(20000);
            EXPECT_EQ(flags_of_console(), (at_start | CAPS) & ~NUM);
            set_console_flags(flags_of_console() ^ SCROLL); // a lock toggled during the run
            if (way == SIGINT) {
                ::kill(run.child.pid, SIGINT);
            } else {
                if (way == SIGTSTP) {
                    // The program leads a session of its own, so nothing stops it: the locks are
                    // given back for the stop and set again right after.
                    ::kill(run.child.pid, SIGTSTP);
                    ::usleep(20000);
                    EXPECT_EQ(flags_of_console(), ((at_start | CAPS) & ~NUM));
                }
                run.complete();
            }
            const RunResult ending = run.end();
            EXPECT_TRUE(ending.exited_with(0)) << ending;
            EXPECT_EQ(flags_of_console(), at_start);
        }
    }
    set_console_flags(found);
}

// Another run holding the console as its program's terminal: this one waits for its turn and
// then has the console for its own program.
TEST(Keyboard, RunsOnTheConsoleTakeTurns)
{
    if (!console_available())
        GTEST_SKIP() << "no Linux virtual console to make the program's terminal";
    int holding[2];
    ASSERT_EQ(::pipe2(holding, O_CLOEXEC), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        const ConsoleTurn turn;
        ::setsid();
        const int console = ::open(CONSOLE, O_RDWR);
        if (!turn.held() || console < 0 || ::ioctl(console, TIOCSCTTY, 0) != 0)
            ::_exit(1);
        (void)!::write(holding[1], "h", 1);
        ::usleep(300000);
        // Given up before the turn, as a run's programs have all ended before its turn is over.
        std::signal(SIGHUP, SIG_IGN);
        ::ioctl(console, TIOCNOTTY);
        ::_exit(0);
    }
    ::close(holding[1]);
    char held = 0;
    ASSERT_EQ(::read(holding[0], &held, 1), 1) << "the other run could not take the console";
    ::close(holding[0]);
    {
        const ConsoleTurn turn;
        ASSERT_TRUE(turn.held());
        HeldRun run(CONSOLE);
        run.complete();
        const RunResult ending = run.end();
        EXPECT_TRUE(ending.exited_with(0)) << ending;
        EXPECT_EQ(ending.output, SUCCESS_BYTES);
    }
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

    TwoRuns()
    {
        for (const RunFolder* folder : { &first_folder, &second_folder })
            EXPECT_EQ(::mkfifo((folder->path / "QELSET.DAT").c_str(), 0644), 0);
        int first[2], second[2], start_second[2];
        EXPECT_EQ(::pipe2(first, O_CLOEXEC) | ::pipe2(second, O_CLOEXEC) | ::pipe2(start_second, O_CLOEXEC), 0);
        leader = ::fork();
        if (leader == 0) {
            ::setsid();
            const int console = ::open(CONSOLE, O_RDWR);
            if (console < 0 || ::ioctl(console, TIOCSCTTY, 0) != 0)
                ::_exit(126);
            ::dup2(console, 20); // kept open, as start() keeps it
            ::close(console);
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
    if (!console_available())
        GTEST_SKIP() << "no Linux virtual console to make the programs' terminal";
    const ConsoleTurn turn;
    ASSERT_TRUE(turn.held()) << "the console was not given up by another run within a minute";
    const int found = flags_of_console();
    const int at_start = (found & 0x70) | LED_NUM;
    const int running = (at_start | LED_CAP) & ~LED_NUM;
    set_console_flags(at_start);
    {
        TwoRuns runs;
        int first = hold_in_first_section(runs.first_folder.path / "QELSET.DAT", runs.leader);
        ::usleep(20000);
        EXPECT_EQ(flags_of_console(), running);
        ASSERT_EQ(::write(runs.go, "g", 1), 1);
        int second = hold_in_first_section(runs.second_folder.path / "QELSET.DAT", runs.leader);
        ::usleep(20000);
        EXPECT_EQ(flags_of_console(), running);

        complete_settings(first);
        EXPECT_EQ(output_to_end(runs.first_output), SUCCESS_BYTES);
        EXPECT_EQ(flags_of_console(), at_start) << "the first run gives the keyboard back as it found it";

        complete_settings(second);
        StartedProgram second_run { runs.leader, runs.second_output, -1 };
        runs.second_output = -1;
        const RunResult second_ending = finish_program(second_run);
        EXPECT_TRUE(second_ending.exited_with(0)) << second_ending;
        EXPECT_EQ(second_ending.output, SUCCESS_BYTES);
        EXPECT_EQ(flags_of_console(), at_start)
            << "the second run changed the keyboard and gave back the first's locks";
    }
    set_console_flags(found);
}

} // namespace
