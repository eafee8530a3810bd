// What the host's file services do beyond the contract they share with the in-memory files (see
// file_services_contract_test.cpp): named pipes, descriptors of any number, folders, and the
// staged and in-place replacement of the table file.
#include "platform/posix/host_files.h"

#include "support/file_calls.h"
#include "support/program_run.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <regex>

namespace qel {
namespace {

using test::entries;
using test::read_bytes;
using test::write_bytes;

using test::counting_bytes;
using test::read_some;
using test::write_text;

// Runs each case in the scratch folder, so bare names work as the program uses them.
class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(::getcwd(previous_folder, sizeof previous_folder), nullptr);
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous_folder), 0); }

    test::ScratchFolder folder;
    PosixFiles files;
    char previous_folder[PATH_MAX] {};
};

// Folders exist only on the host: a create in one that is missing fails, and nothing in a folder
// that was named as a file changes.
TEST_F(HostFilesTest, CreateFailsInAMissingFolderAndLeavesAFolderAsItWas)
{
    ASSERT_EQ(::mkdir("FOLDER", 0755), 0);
    write_bytes("FOLDER/inside", "kept");
    EXPECT_EQ(files.CREATE_FILE("MISSING/KOQEL.SYS", 0), FAILED);
    EXPECT_EQ(files.CREATE_FILE("FOLDER", 0), FAILED);
    EXPECT_EQ(files.OPEN_FILE("FOLDER", READ_ONLY), FAILED);
    EXPECT_EQ(entries("."), std::vector<std::string> { "FOLDER" });
    EXPECT_EQ(read_bytes("FOLDER/inside"), "kept");
}

// Occupies every free descriptor below lowest, so that the next one opened is at least lowest;
// gives them back on destruction.
class DescriptorsTaken {
public:
    explicit DescriptorsTaken(int lowest)
    {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            if (fd >= lowest) {
                ::close(fd);
                break;
            }
            taken_.push_back(fd);
        }
    }
    ~DescriptorsTaken()
    {
        for (const int fd : taken_)
            ::close(fd);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    std::vector<int> taken_;
};

TEST_F(HostFilesTest, ADescriptorOfAnyNumberIsAHandle)
{
    for (const int lowest : { 63, 64, 1100 }) {
        SCOPED_TRACE(testing::Message() << "descriptors from " << lowest);
        write_bytes("QELSET.DAT", "settings");
        write_bytes("KOQEL.SYS", "old table");
        const DescriptorsTaken taken(lowest);
        const int settings = files.OPEN_FILE("QELSET.DAT", READ_ONLY);
        ASSERT_GE(settings, lowest);
        EXPECT_EQ(read_some(files, settings, 255), "settings");
        EXPECT_EQ(files.SEEK_FILE(settings, -3, FROM_CURRENT), 5);
        const int table = files.CREATE_FILE("KOQEL.SYS", 0);
        ASSERT_GT(table, settings);
        EXPECT_EQ(write_text(files, table, "new table"), 9);
        EXPECT_EQ(files.CLOSE_FILE(table), 0);
        EXPECT_EQ(files.CLOSE_FILE(settings), 0);
        EXPECT_EQ(read_bytes("KOQEL.SYS"), "new table");
        EXPECT_EQ(entries("."), (std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }));
    }
}

// Reads a named pipe as the line reader does: a block of 255, then a move back to just past an
// offset in it. The bytes taken must be the pipe's bytes, however the writer cut them up.
struct PipeCase {
    bool lending; // through read_file_block instead of READ_FILE
    std::size_t size;
    std::size_t piece_size;
};

void PrintTo(const PipeCase& c, std::ostream* out)
{
    *out << (c.lending ? "lent" : "copied") << ", " << c.size << " bytes in pieces of " << c.piece_size;
}

class NamedPipeTest : public HostFilesTest, public ::testing::WithParamInterface<PipeCase> { };

TEST_P(NamedPipeTest, ReadsBackExactlyItsBytesWithMovesBack)
{
    const PipeCase& c = GetParam();
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < c.size; ++i)
        bytes += std::to_string(i * 7919 % 100'003) + (i % 5 ? " comment\r\n" : "\r\n");
    const pid_t writer = test::feed_named_pipe("PIPE", bytes, c.piece_size);
    const int pipe = files.OPEN_FILE("PIPE", READ_ONLY);
    ASSERT_GE(pipe, 0);
    std::string taken;
    for (unsigned turn = 0;; ++turn) {
        std::uint8_t buffer[255];
        const std::uint8_t* block = buffer;
        const int got
            = c.lending ? files.read_file_block(pipe, buffer, 255, block) : files.READ_FILE(pipe, buffer, 255);
        ASSERT_GE(got, 0);
        if (got == 0)
            break;
        // Short reads only at the very end: a pipe's pause is not its end.
        if (got < 255) {
            EXPECT_EQ(taken.size() + static_cast<std::size_t>(got), bytes.size());
        }
        const int kept = 1 + static_cast<int>(turn * 37 % static_cast<unsigned>(got));
        taken.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(kept));
        ASSERT_EQ(files.SEEK_FILE(pipe, kept - got, FROM_CURRENT), static_cast<std::int32_t>(taken.size()));
    }
    EXPECT_TRUE(test::wait_for_writer(writer));
    EXPECT_EQ(files.CLOSE_FILE(pipe), 0);
    EXPECT_EQ(taken.size(), bytes.size());
    EXPECT_TRUE(taken == bytes);
}

INSTANTIATE_TEST_SUITE_P(Pieces, NamedPipeTest,
    ::testing::Values(                     //
        PipeCase { false, 700, 3 },        //
        PipeCase { true, 700, 3 },         //
        PipeCase { false, 300'000, 4093 }, //
        PipeCase { true, 300'000, 4093 }));

// A run cut short between the write and the close removes the staged file; the close then fails
// and the old file stays.
TEST_F(HostFilesTest, AStagedFileRemovedBeforeTheCloseChangesNothing)
{
    write_bytes("KOQEL.SYS", "old table");
    const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_text(files, handle, "new table"), 9);
    EXPECT_EQ(entries(".").size(), 2u) << "no staged file beside the old one";
    remove_staged_file();
    EXPECT_EQ(entries("."), std::vector<std::string> { "KOQEL.SYS" });
    EXPECT_EQ(files.CLOSE_FILE(handle), FAILED);
    EXPECT_EQ(read_bytes("KOQEL.SYS"), "old table");
    EXPECT_EQ(entries("."), std::vector<std::string> { "KOQEL.SYS" });
}

// The staged file's name is one a DOS file system takes too, and none a killed run left is in the
// way: the old scheme of the process id and 100 attempts ran out after 100 kills.
TEST_F(HostFilesTest, StagedNamesAreShortAndNeverRunOut)
{
    write_bytes("KOQEL.SYS", "old table");
    for (int attempt = 0; attempt < 100; ++attempt)
        write_bytes(".KOQEL.SYS." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".new", "");
    const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    std::vector<std::string> staged = entries(".");
    std::erase_if(
        staged, [](const std::string& name) { return name.starts_with(".KOQEL.SYS.") || name == "KOQEL.SYS"; });
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_TRUE(std::regex_match(staged[0], std::regex("[0-9A-F]{8}\\.QNW"))) << staged[0];
    EXPECT_EQ(write_text(files, handle, "new table"), 9);
    EXPECT_EQ(files.CLOSE_FILE(handle), 0);
    EXPECT_EQ(read_bytes("KOQEL.SYS"), "new table");
}

// A staged file no run holds is a killed run's leftover and goes, in any letter case; one a live
// run holds stays, and so do names that only look like staged ones.
TEST_F(HostFilesTest, LeftoverStagedFilesGoAndLiveOnesStay)
{
    write_bytes("KOQEL.SYS", "old table");
    write_bytes("0123ABCD.QNW", "left by a killed run");
    write_bytes("4567cdef.qNw", "left by a killed run, named by a DOS disk");
    write_bytes("89ABCDEF.QNW", "being written by a live run");
    for (const char* other : { "0123ABCD.QEL", "0123ABCD.QNWX", "0123ABCD.QN", "0123ABCG.QNW", "0123ABCD.Q@W" })
        write_bytes(other, "not a staged name");
    const int live = ::open("89ABCDEF.QNW", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_text(files, handle, "new table"), 9);
    EXPECT_EQ(files.CLOSE_FILE(handle), 0);
    ::close(live);
    EXPECT_EQ(entries("."),
        (std::vector<std::string> { "0123ABCD.Q@W", "0123ABCD.QEL", "0123ABCD.QN", "0123ABCD.QNWX", "0123ABCG.QNW",
            "89ABCDEF.QNW", "KOQEL.SYS" }));
    EXPECT_EQ(read_bytes("KOQEL.SYS"), "new table");
}

// An in-place handle reads and moves through what was written, as any created file does.
TEST_F(HostFilesTest, AnInPlaceHandleReadsAndSeeksWhatWasWritten)
{
    write_bytes("KOQEL.SYS", std::string(1000, 'o'));
    ASSERT_EQ(::link("KOQEL.SYS", "OTHER.SYS"), 0); // a rename would part the two names: in place
    const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_text(files, handle, "0123456789"), 10);
    EXPECT_EQ(files.SEEK_FILE(handle, 4, FROM_START), 4);
    EXPECT_EQ(read_some(files, handle, 3), "456");
    EXPECT_EQ(write_text(files, handle, "xy"), 2);
    EXPECT_EQ(files.SEEK_FILE(handle, 0, FROM_END), 10);
    EXPECT_EQ(read_bytes("OTHER.SYS"), std::string(1000, 'o')) << "changed before the handle was closed";
    EXPECT_EQ(files.CLOSE_FILE(handle), 0);
    EXPECT_EQ(read_bytes("OTHER.SYS"), "0123456xy9");
    EXPECT_EQ(entries("."), (std::vector<std::string> { "KOQEL.SYS", "OTHER.SYS" }));
}

// A signal handler that reads the table: whenever a break could end the run, the table must be
// whole, the old one or the new one.
namespace watch {
int fd = -1;
std::atomic<int> seen { 0 };
std::atomic<int> torn { 0 };
char old_bytes[1000];
char new_bytes[195];

void look(int)
{
    char bytes[2000];
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    const bool whole = (got == sizeof old_bytes && std::memcmp(bytes, old_bytes, sizeof old_bytes) == 0)
        || (got == sizeof new_bytes && std::memcmp(bytes, new_bytes, sizeof new_bytes) == 0);
    ++seen;
    if (!whole)
        ++torn;
}
} // namespace watch

// Run in a child: 0 when every look found the table whole, 1 when one did not, 2 when none looked.
int rewrite_under_watch(PosixFiles& files, bool as_nobody)
{
    if (as_nobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 3;
    std::memset(watch::old_bytes, 'o', sizeof watch::old_bytes);
    const std::string table = counting_bytes(sizeof watch::new_bytes);
    std::memcpy(watch::new_bytes, table.data(), table.size());
    watch::fd = ::open("KOQEL.SYS", O_RDONLY);
    struct sigaction action { };
    action.sa_handler = watch::look;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGALRM, &action, nullptr);
    const itimerval often { { 0, 50 }, { 0, 50 } };
    ::setitimer(ITIMER_REAL, &often, nullptr);
    for (int turn = 0; turn < 60; ++turn) {
        const std::string_view bytes = turn % 2 ? std::string_view(watch::old_bytes, sizeof watch::old_bytes)
                                                : std::string_view(watch::new_bytes, sizeof watch::new_bytes);
        const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
        if (handle < 0 || write_text(files, handle, bytes) != static_cast<int>(bytes.size())
            || files.CLOSE_FILE(handle) != 0)
            return 3;
    }
    const itimerval never {};
    ::setitimer(ITIMER_REAL, &never, nullptr);
    return watch::torn > 0 ? 1 : watch::seen == 0 ? 2 : 0;
}

TEST_F(HostFilesTest, AnInPlaceRewriteIsWholeWheneverABreakCanArrive)
{
    const bool root = ::geteuid() == 0;
    write_bytes("KOQEL.SYS", std::string(1000, 'o'));
    if (root) { // a folder of root's that nobody may not add to, holding nobody's table
        ASSERT_EQ(::chown("KOQEL.SYS", 65534, 65534), 0);
        ASSERT_EQ(::chmod(".", 0755), 0);
    } else {
        ASSERT_EQ(::link("KOQEL.SYS", "OTHER.SYS"), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(rewrite_under_watch(files, root));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a break could have found the table torn; 2: no look; 3: an update failed";
}

} // namespace
} // namespace qel
