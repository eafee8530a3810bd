// Start-up and every way out on the in-memory host: the version and memory refusals, and the
// keyboard given back, whatever its locks were, however the run ends.
#include "control/job.h"
#include "control/messages.h"
#include "control/start.h"
#include "platform/memory/memory_files.h"
#include "platform/memory/memory_system.h"
#include "settings/number.h"
#include "support/expected_output.h"
#include "support/memory_host.h"
#include "table/table_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace qel {
namespace {

// Drives the start-up code on an in-memory host and judges it by what the host recorded: keyboard
// writes, vectors taken over and given back, exits, console bytes and files. A test builds a host,
// sets its state, arranges an ending, calls run, then reads those records. Events in the middle of
// a run come from the job_files.on_open hook. The hook holds one function, so a test that sets its
// own replaces the one StartHost installed.
const std::string BANNER_BYTES = test::console_bytes();
const std::string SUCCESS_BYTES = test::console_bytes(test::SUCCESS);
const std::string OLD_TABLE = "the table before the run";

// The host of every start-up test: the old table in place, and the keyboard as it was when the
// settings file was opened, in the middle of the run.
struct StartHost : test::MemoryHost {
    // Stays 0 when the settings file is never opened, which is why the memory refusal does not
    // compare it.
    std::uint8_t keyboard_during_run = 0;

    StartHost()
    {
        files.put(std::string(TABLE_FILE_NAME), OLD_TABLE);
        // The hook keeps a pointer to this very host, so a StartHost must stay where it was built
        // until its run is over.
        job_files.on_open = [this] { keyboard_during_run = system.keyboard_status; };
    }
};

enum class WayOut { Success, Failure, NotFound, CtrlC, CtrlBreak, Termination, NotEnoughMemory };

const char* name_of(WayOut way)
{
    switch (way) {
    case WayOut::Success:
        return "success";
    case WayOut::Failure:
        return "failure";
    case WayOut::NotFound:
        return "not found";
    case WayOut::CtrlC:
        return "Ctrl-C";
    case WayOut::CtrlBreak:
        return "Ctrl-Break";
    case WayOut::Termination:
        return "termination";
    case WayOut::NotEnoughMemory:
        return "not enough memory";
    }
    return "?";
}

// A valid run that a signal reaches as soon as the settings file is opened, with the keyboard
// state noted just before it.
template <typename Deliver> void break_when_opened(StartHost& host, Deliver deliver)
{
    host.put_settings(test::example_settings());
    // This replaces the constructor's hook, so it has to note the keyboard itself, and before
    // deliver, because the break puts the keyboard back. deliver is captured by value, as the
    // parameter is gone when the file is opened; host is captured by reference and must outlive
    // the run.
    host.job_files.on_open = [&host, deliver] {
        host.keyboard_during_run = host.system.keyboard_status;
        deliver();
    };
}

void arrange(StartHost& host, WayOut way)
{
    switch (way) {
    case WayOut::Success:
        return host.put_settings(test::example_settings());
    case WayOut::Failure:
        // Here the file is present but its contents make the run fail, whereas NotFound puts no
        // settings file at all.
        return host.put_settings("-1\r\n1\r\n");
    case WayOut::NotFound:
        return;
    case WayOut::CtrlC:
        return break_when_opened(host, [&host] { host.system.deliver_ctrl_c(); });
    case WayOut::CtrlBreak:
        return break_when_opened(host, [&host] { host.system.deliver_ctrl_break(); });
    case WayOut::Termination:
        return break_when_opened(host, [&host] { host.system.deliver_termination(SIGTERM); });
    case WayOut::NotEnoughMemory:
        // Valid settings are put even here, so that only the refused storage can be what ends the
        // run.
        host.put_settings(test::example_settings());
        host.system.storage_error = NOT_ENOUGH_MEMORY;
        return;
    }
}

// Written out by hand: a new WayOut needs an entry here as well as a case in arrange and name_of,
// or the keyboard sweep skips it.
constexpr WayOut ALL_WAYS_OUT[] = { WayOut::Success, WayOut::Failure, WayOut::NotFound, WayOut::CtrlC,
    WayOut::CtrlBreak, WayOut::Termination, WayOut::NotEnoughMemory };

// Every combination of the three locks, under both settings of the console's default flags.
std::vector<std::uint8_t> keyboard_states()
{
    std::vector<std::uint8_t> states;
    // Two defaults times eight lock values give 16 states. The locks fill the low three bits,
    // which both defaults leave clear, so the OR loses nothing: 0x50 with locks 3 gives 0x53.
    for (std::uint8_t defaults : { 0x00, 0x50 })
        for (std::uint8_t locks = 0; locks < 8; ++locks)
            states.push_back(static_cast<std::uint8_t>(defaults | locks));
    return states;
}

TEST(StartProgram, EveryWayOutGivesTheKeyboardBack)
{
    for (WayOut way : ALL_WAYS_OUT) {
        for (std::uint8_t at_start : keyboard_states()) {
            // The cast to int matters: a std::uint8_t would be printed as a character, not as a
            // number.
            SCOPED_TRACE(testing::Message() << name_of(way) << ", keyboard 0x" << std::hex << int(at_start));
            // A fresh host for every pair, since writes and exits pile up in its records.
            StartHost host;
            host.system.keyboard_status = at_start;
            arrange(host, way);
            host.run();

            // During the run Caps Lock is on and Num Lock off, while the other bits stay as they
            // were found. The operators work on int, hence the cast back to a byte.
            const std::uint8_t running
                = static_cast<std::uint8_t>((at_start | MemorySystem::CAPS_LOCK) & ~MemorySystem::NUM_LOCK);
            // Holds for the memory refusal too: the keyboard is already changed when storage is
            // asked for. It is an ASSERT because front() needs an element.
            ASSERT_FALSE(host.system.keyboard_writes.empty());
            EXPECT_EQ(host.system.keyboard_writes.front(), running);
            // No break may come between a change of the keyboard and the handler that undoes it.
            EXPECT_EQ(host.system.unguarded_keyboard_writes, 0);
            if (way != WayOut::NotEnoughMemory) {
                EXPECT_EQ(host.keyboard_during_run, running);
            }

            // A termination is recorded as a signal end, not as an exit, so the checks on exits
            // below do not apply to it.
            if (way == WayOut::Termination) {
                ASSERT_EQ(host.system.signal_ends.size(), 1u);
                EXPECT_EQ(host.system.signal_ends[0].signal, SIGTERM);
                EXPECT_EQ(host.system.signal_ends[0].keyboard_status, at_start);
                EXPECT_FALSE(host.system.signal_ends[0].vectors_taken);
                continue;
            }
            // A break ends the run at once: nothing of the job follows it.
            ASSERT_EQ(host.exits.size(), 1u);
            const test::Exit& exit = host.exits.front();
            EXPECT_EQ(exit.keyboard_status, at_start);
            EXPECT_FALSE(exit.vectors_taken);
            // Failed settings, a missing file and both keyboard breaks also end with code 0; only
            // the memory refusal carries a code of its own.
            EXPECT_EQ(exit.code, way == WayOut::NotEnoughMemory ? NOT_ENOUGH_MEMORY : 0);
        }
    }
}

TEST(StartProgram, BreaksEndTheRunSilentlyAndAbandonTheWork)
{
    for (WayOut way : { WayOut::CtrlC, WayOut::CtrlBreak, WayOut::Termination }) {
        SCOPED_TRACE(name_of(way));
        StartHost host;
        arrange(host, way);
        host.run();
        // A break drops the work in progress, yet the vectors are still given back, exactly once.
        EXPECT_EQ(host.system.abandoned, 1);
        EXPECT_EQ(host.system.give_backs, 1);
        if (way != WayOut::Termination) {
            ASSERT_EQ(host.exits.size(), 1u);
            // The first check takes the output as it stood at the exit, the second as it stands
            // after run has returned, so text printed in between would show in the second alone.
            EXPECT_EQ(host.exits.front().console_output, BANNER_BYTES);
            EXPECT_EQ(host.console.output, BANNER_BYTES) << "nothing printed after the break";
        }
    }
}

TEST(StartProgram, OrderlyEndingsGiveBackTheVectorsOnce)
{
    for (WayOut way : { WayOut::Success, WayOut::Failure, WayOut::NotFound }) {
        SCOPED_TRACE(name_of(way));
        StartHost host;
        arrange(host, way);
        host.run();
        EXPECT_EQ(host.system.take_overs, 1);
        EXPECT_EQ(host.system.give_backs, 1);
        EXPECT_EQ(host.system.abandoned, 0);
        EXPECT_EQ(host.exits.size(), 1u);
        // The refusal texts go to system.printed and not to the console, so an orderly run must
        // leave it empty.
        EXPECT_TRUE(host.system.printed.empty());
    }
}

TEST(StartProgram, StopGivesTheKeyboardBackAndGoingOnSetsItAgain)
{
    // Num Lock on and Caps Lock off at the start make both changes visible, and Scroll Lock shows
    // that an unrelated lock is carried through.
    constexpr std::uint8_t AT_START = MemorySystem::NUM_LOCK | MemorySystem::SCROLL_LOCK;
    StartHost host;
    host.system.keyboard_status = AT_START;
    host.put_settings(test::example_settings());
    std::uint8_t after_resume = 0;
    host.job_files.on_open = [&] {
        // Stop and resume happen within this one call, so the state between them can only be read
        // from keyboard_when_stopped.
        host.system.deliver_stop_and_resume();
        after_resume = host.system.keyboard_status;
    };
    host.run();
    EXPECT_EQ(host.system.keyboard_when_stopped, std::vector<std::uint8_t> { AT_START });
    EXPECT_EQ(after_resume, MemorySystem::CAPS_LOCK | MemorySystem::SCROLL_LOCK);
    ASSERT_EQ(host.exits.size(), 1u);
    EXPECT_EQ(host.exits[0].keyboard_status, AT_START);
    // A table of full size shows that the run went on to its end after the stop.
    EXPECT_EQ(host.table_file().size(), TABLE_SIZE);
}

TEST(StartProgram, KeyboardLeftAloneWhereItCannotBeChanged)
{
    // One flag makes both cases: false means there is no keyboard at all, true means there is one
    // that refuses every change.
    for (bool refuses : { false, true }) {
        SCOPED_TRACE(refuses ? "a console that refuses the change" : "no console");
        StartHost host;
        host.system.has_keyboard = refuses;
        host.system.keyboard_refuses = refuses;
        host.system.keyboard_status = MemorySystem::NUM_LOCK;
        host.put_settings(test::example_settings());
        // Stopping and resuming would normally write the keyboard twice more, so those paths are
        // covered too.
        host.job_files.on_open = [&] { host.system.deliver_stop_and_resume(); };
        host.run();
        EXPECT_TRUE(host.system.keyboard_writes.empty());
        EXPECT_EQ(host.system.keyboard_status, MemorySystem::NUM_LOCK);
        EXPECT_EQ(host.console.output, SUCCESS_BYTES);
    }
}

TEST(StartProgram, OldVersionIsRefusedBeforeAnythingChanges)
{
    for (int version : { 0, 1 }) {
        SCOPED_TRACE(version);
        StartHost host;
        host.system.version = version;
        host.system.keyboard_status = MemorySystem::NUM_LOCK;
        host.put_settings(test::example_settings());
        host.run();
        EXPECT_EQ(host.system.printed, "\r\nNeed DOS 2\r\n");
        // This ending is recorded by a flag of its own, so exits stays empty, unlike after the
        // memory refusal.
        EXPECT_TRUE(host.system.ended_without_code);
        EXPECT_TRUE(host.console.output.empty());
        EXPECT_TRUE(host.exits.empty());
        EXPECT_TRUE(host.system.keyboard_writes.empty());
        EXPECT_EQ(host.system.storage_requested, 0u);
        EXPECT_EQ(host.system.take_overs, 0);
        EXPECT_EQ(host.table_file(), OLD_TABLE);
    }
}

TEST(StartProgram, VersionTwoAndLaterRun)
{
    for (int version : { 2, 3, 10 }) {
        SCOPED_TRACE(version);
        StartHost host;
        host.system.version = version;
        host.put_settings(test::example_settings());
        host.run();
        EXPECT_TRUE(host.system.printed.empty());
        EXPECT_FALSE(host.system.ended_without_code);
        EXPECT_EQ(host.system.storage_requested, WORKING_STORAGE_SIZE);
        EXPECT_EQ(host.table_file().size(), TABLE_SIZE);
    }
}

TEST(StartProgram, RefusedMemoryEndsWithItsErrorCodeAndNoBanner)
{
    // The host's error becomes the exit code unchanged: 7 comes out as 7, not as
    // NOT_ENOUGH_MEMORY.
    for (int error : { NOT_ENOUGH_MEMORY, 7 }) {
        SCOPED_TRACE(error);
        StartHost host;
        host.system.storage_error = error;
        host.put_settings(test::example_settings());
        host.run();
        EXPECT_EQ(host.system.printed, "\r\nNot enough RAM\r\n");
        ASSERT_EQ(host.exits.size(), 1u);
        EXPECT_EQ(host.exits[0].code, error);
        EXPECT_TRUE(host.console.output.empty());
        // Storage is asked for before the vectors are taken over, so there is nothing to give back
        // here.
        EXPECT_EQ(host.system.take_overs, 0);
        EXPECT_TRUE(host.files.opened.empty());
        EXPECT_TRUE(host.files.created.empty());
        EXPECT_EQ(host.table_file(), OLD_TABLE);
    }
}

// Every console write of a run, with the handle it was given and the number base at that moment.
class WatchedConsole final : public ConsoleDevice {
public:
    MemoryConsole device;
    std::vector<int> handles;
    std::vector<int> bases;

    void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) override
    {
        handles.push_back(handle);
        // NUMBER_BASE is shared by the whole program and may change later, so its value is copied
        // at each write.
        bases.push_back(NUMBER_BASE);
        device.write_bytes(handle, bytes, count);
    }
};

// Whatever a caller left in them, the banner goes to the standard output and the settings are
// read in base 10: the example's first values, 19 and 36, are not taken as 0x19 and 0x36.
TEST(StartProgram, ConsoleAndNumbersAreResetBeforeTheBanner)
{
    test::MemoryHost host;
    host.put_settings(test::example_settings());
    WatchedConsole console;
    Job job(host.files, console);
    Program program { job, host.system, host.ending };
    // Both are spoiled only after the Job exists, so building it cannot be what resets them.
    NUMBER_BASE = 16;
    job.console.OUTPUT_HANDLE = 7;
    host.ending.run([&program] { START_PROGRAM(program); });
    EXPECT_EQ(console.device.output, SUCCESS_BYTES);
    // The expected list takes its length from the recorded one, so this checks each handle against
    // 1; the output compared above proves that there were writes. Round brackets are needed, as
    // braces would make a list of two elements.
    EXPECT_EQ(console.handles, std::vector<int>(console.handles.size(), 1));
    EXPECT_EQ(console.bases, std::vector<int>(console.bases.size(), 10));
    EXPECT_EQ(NUMBER_BASE, 10);
    EXPECT_EQ(host.table_file(), test::example_table());
}

} // namespace
} // namespace qel
