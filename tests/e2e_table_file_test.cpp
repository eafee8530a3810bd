// The built program and the table file it replaces: what an update that fails leaves (nothing
// changed, nothing left behind), and what a successful one keeps of the old file.
#include "support/e2e_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qel::e2e {
namespace {

constexpr std::string_view SUCCESS = "QEL table successfully updated.";
constexpr std::string_view FAILURE = "Error reading QELSET.DAT - QEL table unchanged.";
constexpr uid_t OTHER_OWNER = 1234;
constexpr gid_t OTHER_GROUP = 5678;

// What can be seen of a name in a folder: its kind, bits, owner and content.
struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string content; // a file's bytes, a folder's names, a link's target
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* out)
{
    *out << (s.exists ? "" : "absent ") << std::oct << s.mode << std::dec << " " << s.owner << ":" << s.group
         << " \"" << s.content << '"';
}

Snapshot snapshot_of(const fs::path& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    Snapshot snapshot { true, status.st_mode, status.st_uid, status.st_gid, {} };
    if (S_ISREG(status.st_mode))
        snapshot.content = read_bytes(path);
    else if (S_ISDIR(status.st_mode))
        for (const std::string& name : entries(path))
            snapshot.content += name + "/" + read_bytes(path / name) + ";";
    else if (S_ISLNK(status.st_mode))
        snapshot.content = fs::read_symlink(path).string();
    return snapshot;
}

// The run's folder, what the run is given, and a small disk of its own when a case needs one.
// Open to the cases' own preparing functions.
class TableFileTest : public ::testing::Test {
public:
    void SetUp() override
    {
        run_folder = scratch.path();
        write_bytes(scratch / "QELSET.DAT", read_bytes(corpus_folder() / "example.DAT"));
    }

    void TearDown() override
    {
        if (disk_mounted)
            ::umount2(run_folder.c_str(), MNT_DETACH);
    }

    // Mounts a tmpfs over a new folder "disk" and makes it the run's folder, with the settings file
    // and an old table of 1000 bytes on it; false when this host cannot.
    bool mount_small_disk(const char* options)
    {
        const fs::path disk = scratch / "disk";
        fs::create_directory(disk);
        if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, options) != 0)
            return false;
        disk_mounted = true;
        run_folder = disk;
        write_bytes(disk / "QELSET.DAT", read_bytes(scratch / "QELSET.DAT"));
        write_bytes(disk / "KOQEL.SYS", std::string(1000, 'o'));
        return true;
    }

    // Fills the rest of the run's folder's disk with one file.
    void fill_disk()
    {
        const int fd = ::open((run_folder / "FILLER").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) { }
        ::close(fd);
    }

    // Runs the program and checks what every ending shares: the console bytes of the message,
    // exit code 0 by a plain exit, nothing on standard error and no staged file left behind.
    void run_expecting(std::string_view message)
    {
        options.folder = run_folder;
        const RunResult run = run_program(options);
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exit_code, 0) << "126 or 127: the program could not be started";
        EXPECT_EQ(run.output, console_bytes(message));
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(staged_leftovers(run_folder), std::vector<std::string> {});
    }

    fs::path table() const { return run_folder / "KOQEL.SYS"; }
    static std::string new_table() { return *expected_outcome("example").table; }

    ScratchFolder scratch;
    fs::path run_folder;
    RunOptions options;
    bool disk_mounted = false;
};

void old_table(TableFileTest& test, mode_t mode)
{
    write_bytes(test.table(), std::string(1000, 'o'));
    ASSERT_EQ(::chmod(test.table().c_str(), mode), 0);
}

// Each way the update can fail: the old table, or the folder named like it, stays as it was.
struct FailingCase {
    const char* name;
    void (*prepare)(TableFileTest& test);
};

const FailingCase failing_cases[] = {
    { "ReadOnlyForEveryone", [](TableFileTest& test) { old_table(test, 0444); } },
    { "ReadOnlyForTheOwner", [](TableFileTest& test) { old_table(test, 0400); } },
    { "NotWritableByTheUser",
        [](TableFileTest& test) {
            if (const std::string why = cannot_run_as(NOBODY); !why.empty())
                GTEST_SKIP() << why;
            old_table(test, 0644);
            ASSERT_EQ(::chown(test.scratch.path().c_str(), NOBODY, NOBODY), 0); // a new file could be made
            ASSERT_EQ(::chmod(test.scratch.path().c_str(), 0755), 0);
            test.options.user = NOBODY;
        } },
    { "AFolder",
        [](TableFileTest& test) {
            fs::create_directory(test.table());
            write_bytes(test.table() / "inside", "kept");
        } },
    { "ALinkLoop",
        [](TableFileTest& test) {
            fs::create_symlink("LOOP", test.table());
            fs::create_symlink("KOQEL.SYS", test.run_folder / "LOOP");
        } },
    { "DiskFull",
        [](TableFileTest& test) {
            if (!test.mount_small_disk("size=12k"))
                GTEST_SKIP() << "a tmpfs needs root and mount";
            test.fill_disk();
        } },
    { "NoFileLeftOnTheDisk",
        [](TableFileTest& test) {
            if (!test.mount_small_disk("size=64k,nr_inodes=3")) // the folder and the two files
                GTEST_SKIP() << "a tmpfs needs root and mount";
        } },
    { "ReadOnlyDisk",
        [](TableFileTest& test) {
            if (!test.mount_small_disk("size=64k"))
                GTEST_SKIP() << "a tmpfs needs root and mount";
            const char* disk = test.run_folder.c_str();
            ASSERT_EQ(::mount("tmpfs", disk, "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
        } },
    { "FileSizeLimit100",
        [](TableFileTest& test) {
            old_table(test, 0644);
            test.options.file_size_limit = 100;
        } },
    { "FileSizeLimitOneByteShort",
        [](TableFileTest& test) {
            old_table(test, 0644);
            test.options.file_size_limit = 194;
        } },
};

class FailingUpdateTest : public TableFileTest, public ::testing::WithParamInterface<FailingCase> { };

void PrintTo(const FailingCase& c, std::ostream* out) { *out << c.name; }

TEST_P(FailingUpdateTest, ChangesNothing)
{
    GetParam().prepare(*this);
    if (IsSkipped() || HasFatalFailure())
        return;
    const Snapshot before = snapshot_of(table());
    const std::vector<std::string> names_before = entries(run_folder);
    run_expecting(FAILURE);
    EXPECT_EQ(snapshot_of(table()), before);
    EXPECT_EQ(entries(run_folder), names_before);
}

INSTANTIATE_TEST_SUITE_P(Table, FailingUpdateTest, ::testing::ValuesIn(failing_cases),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return std::string(info.param.name); });

TEST_F(TableFileTest, AMissingTableIsMade)
{
    run_expecting(SUCCESS);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(table())));
    EXPECT_EQ(read_bytes(table()), new_table());
}

// The bits always; the owner and group when root runs it, as only root may give a file away.
TEST_F(TableFileTest, TheOldTablesBitsAndOwnerAreKept)
{
    const bool root = ::geteuid() == 0;
    write_bytes(table(), std::string(1000, 'o'));
    ASSERT_EQ(::chmod(table().c_str(), 0640), 0);
    if (root) {
        ASSERT_EQ(::chown(table().c_str(), OTHER_OWNER, OTHER_GROUP), 0);
    }
    const Snapshot before = snapshot_of(table());
    run_expecting(SUCCESS);
    const Snapshot after = snapshot_of(table());
    EXPECT_EQ(after.mode, S_IFREG | 0640);
    EXPECT_EQ(after.owner, root ? OTHER_OWNER : before.owner);
    EXPECT_EQ(after.group, root ? OTHER_GROUP : before.group);
    EXPECT_EQ(after.content, new_table());
}

TEST_F(TableFileTest, ALinkIsFollowedAndStays)
{
    fs::create_directory(scratch / "real");
    write_bytes(scratch / "real" / "table.bin", std::string(1000, 'o'));
    fs::create_symlink("real/table.bin", table());
    run_expecting(SUCCESS);
    EXPECT_EQ(snapshot_of(table()).content, "real/table.bin");
    EXPECT_TRUE(fs::is_symlink(table()));
    EXPECT_EQ(read_bytes(scratch / "real" / "table.bin"), new_table());
    EXPECT_EQ(entries(scratch / "real"), std::vector<std::string> { "table.bin" });
}

TEST_F(TableFileTest, ADanglingLinkIsCreatedThrough)
{
    fs::create_symlink("made.bin", table());
    run_expecting(SUCCESS);
    EXPECT_TRUE(fs::is_symlink(table()));
    EXPECT_EQ(read_bytes(scratch / "made.bin"), new_table());
}

// A device is no file to replace: it is written where it is and stays a device.
TEST_F(TableFileTest, ADeviceIsWrittenInPlace)
{
    if (::mknod(table().c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) // the null device
        GTEST_SKIP() << "mknod needs root";
    run_expecting(SUCCESS);
    struct stat status;
    ASSERT_EQ(::lstat(table().c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(status.st_rdev, makedev(1, 3));
}

// A named pipe too is written where it is: whoever reads it gets the table.
TEST_F(TableFileTest, ANamedPipeIsWrittenInPlace)
{
    ASSERT_EQ(::mkfifo(table().c_str(), 0644), 0);
    const fs::path received = scratch / "received";
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::alarm(10);
        const int fd = ::open(table().c_str(), O_RDONLY);
        std::string bytes;
        char block[512];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0;)
            bytes.append(block, static_cast<std::size_t>(got));
        write_bytes(received, bytes);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    run_expecting(SUCCESS);
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_bytes(received), new_table());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(table())));
}

// Where the folder takes no new file but the table itself may be written, it is rewritten in place.
TEST_F(TableFileTest, AFolderThatTakesNoNewFileGetsTheTableInPlace)
{
    if (const std::string why = cannot_run_as(NOBODY); !why.empty())
        GTEST_SKIP() << why;
    write_bytes(table(), std::string(1000, 'o'));
    ASSERT_EQ(::chown(table().c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0); // root's folder: others may not add files
    options.user = NOBODY;
    run_expecting(SUCCESS);
    EXPECT_EQ(read_bytes(table()), new_table());
    EXPECT_EQ(entries(scratch.path()), (std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }));
}

TEST_F(TableFileTest, AFileSizeLimitThatFitsTheTableIsNoFailure)
{
    options.file_size_limit = 195;
    run_expecting(SUCCESS);
    EXPECT_EQ(read_bytes(table()), new_table());
}

} // namespace
} // namespace qel::e2e
