// The built program and the table file it replaces: what an update that fails leaves (nothing
// changed, nothing left behind), and what a successful one keeps of the old file.
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <tuple>

namespace qel::test {
namespace {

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
        write_bytes(scratch / "QELSET.DAT", example_settings());
    }

    void TearDown() override
    {
        for (const fs::path& file : bound)
            ::umount2(file.c_str(), MNT_DETACH);
        for (const fs::path& folder : append_only)
            set_append_only(folder, false);
        if (disk_mounted)
            ::umount2(run_folder.c_str(), MNT_DETACH);
    }

    // Makes a new folder the run's folder, with the settings file in it; open to the runner.
    void use_run_folder(const char* name, uid_t owner, mode_t mode)
    {
        run_folder = make_run_folder(scratch, name, owner, mode);
        ASSERT_FALSE(run_folder.empty()) << name;
    }

    // Sets or clears the mark that lets names be added to a folder but none removed or renamed.
    static bool set_append_only(const fs::path& folder, bool on)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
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
    static std::string new_table() { return example_table(); }

    ScratchFolder scratch;
    fs::path run_folder;
    RunOptions options;
    bool disk_mounted = false;
    std::vector<fs::path> bound;       // files with another file mounted on them
    std::vector<fs::path> append_only; // folders to set free again
};

mode_t current_umask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void old_table(TableFileTest& test, mode_t mode)
{
    write_bytes(test.table(), std::string(1000, 'o'));
    ASSERT_EQ(::chmod(test.table().c_str(), mode), 0);
}

// The table may be written but its folder takes no new file: a folder of root's, a table of nobody's.
void writable_table_in_a_closed_folder(TableFileTest& test)
{
    if (const std::string why = cannot_run_as(NOBODY); !why.empty())
        GTEST_SKIP() << why;
    test.use_run_folder("closed", 0, 0755);
    old_table(test, 0644);
    ASSERT_EQ(::chown(test.table().c_str(), NOBODY, NOBODY), 0);
    test.options.user = NOBODY;
}

// The table has a second name, which a rename would leave holding the old table.
void table_with_a_second_name(TableFileTest& test, std::size_t size)
{
    write_bytes(test.table(), std::string(size, 'o'));
    ASSERT_EQ(::link(test.table().c_str(), (test.run_folder / "OTHER.SYS").c_str()), 0);
}

void append_only_run_folder(TableFileTest& test)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mark a folder append-only";
    if (!TableFileTest::set_append_only(test.run_folder, true))
        GTEST_SKIP() << "this file system keeps no append-only mark";
    test.append_only.push_back(test.run_folder);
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
    // In place, the old bytes are kept and put back.
    { "InPlaceFileSizeLimit100",
        [](TableFileTest& test) {
            writable_table_in_a_closed_folder(test);
            test.options.file_size_limit = 100;
        } },
    { "InPlaceFileSizeLimitOneByteShort",
        [](TableFileTest& test) {
            writable_table_in_a_closed_folder(test);
            test.options.file_size_limit = 194;
        } },
    { "InPlaceOnASecondNameFileSizeLimit100",
        [](TableFileTest& test) {
            table_with_a_second_name(test, 1000);
            test.options.file_size_limit = 100;
        } },
    { "InPlaceShortOldTableFileSizeLimitBetween", // the new bytes grow the file before they fail
        [](TableFileTest& test) {
            table_with_a_second_name(test, 150);
            test.options.file_size_limit = 170;
        } },
    { "InPlaceInAnAppendOnlyFolderFileSizeLimit100",
        [](TableFileTest& test) {
            old_table(test, 0644);
            append_only_run_folder(test);
            test.options.file_size_limit = 100;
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

// A named pipe too is written where it is: whoever reads it gets the table. The reader is there
// before the run starts, as a pipe's bytes are lost when its last writer closes with no reader.
TEST_F(TableFileTest, ANamedPipeIsWrittenInPlace)
{
    ASSERT_EQ(::mkfifo(table().c_str(), 0644), 0);
    const int reader = ::open(table().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    run_expecting(SUCCESS);
    std::string bytes;
    EXPECT_TRUE(drain(reader, bytes));
    ::close(reader);
    EXPECT_EQ(bytes, new_table());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(table())));
}

// The ACL "owner rw, user 1234 rw, group r, mask rw, others r" as the kernel stores it.
std::string access_control_list()
{
    std::string acl;
    const auto add = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    add(2, 4); // the format's version
    for (const auto& [tag, perm, id] : { std::tuple { 0x01u, 6u, ~0u }, { 0x02u, 6u, 1234u }, { 0x04u, 4u, ~0u },
             { 0x10u, 6u, ~0u }, { 0x20u, 4u, ~0u } }) {
        add(tag, 2);
        add(perm, 2);
        add(id, 4);
    }
    return acl;
}

std::string attribute_of(const fs::path& file, const char* name)
{
    char value[256];
    const ssize_t size = ::getxattr(file.c_str(), name, value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// Each way the table is replaced although a rename would not do, or would lose something of it:
// the run succeeds and the table keeps its owner, group, bits and every other name it has.
struct KeptCase {
    const char* name;
    void (*prepare)(TableFileTest& test);
    void (*check)(TableFileTest& test); // what else must hold afterwards, if anything
};

const KeptCase kept_cases[] = {
    { "FolderTakesNoNewFile", writable_table_in_a_closed_folder, nullptr },
    { "FolderFullOfFiles", // as a DOS disk's root folder fills its fixed number of entries
        [](TableFileTest& test) {
            if (!test.mount_small_disk("size=64k,nr_inodes=3")) // the folder and the two files
                GTEST_SKIP() << "a tmpfs needs root and mount";
        },
        nullptr },
    { "AnotherUsersTableInAStickyFolder",
        [](TableFileTest& test) {
            if (const std::string why = cannot_run_as(NOBODY); !why.empty())
                GTEST_SKIP() << why;
            test.use_run_folder("shared", 0, 01777);
            old_table(test, 0666);
            ASSERT_EQ(::chown(test.table().c_str(), OTHER_OWNER, OTHER_GROUP), 0);
            test.options.user = NOBODY;
        },
        nullptr },
    { "AFileMountedOnTheTable",
        [](TableFileTest& test) {
            write_bytes(test.scratch / "mounted.sys", std::string(1000, 'm'));
            old_table(test, 0644);
            if (::geteuid() != 0
                || ::mount((test.scratch / "mounted.sys").c_str(), test.table().c_str(), nullptr, MS_BIND, nullptr)
                    != 0)
                GTEST_SKIP() << "a bind mount needs root and mount";
            test.bound.push_back(test.table());
        },
        [](TableFileTest& test) { EXPECT_EQ(read_bytes(test.scratch / "mounted.sys"), test.new_table()); } },
    { "TableOfASharedGroup",
        [](TableFileTest& test) {
            if (const std::string why = cannot_run_as(NOBODY); !why.empty())
                GTEST_SKIP() << why;
            test.use_run_folder("group", NOBODY, 0755); // the runner may make and rename files here
            old_table(test, 0660);
            ASSERT_EQ(::chown(test.table().c_str(), OTHER_OWNER, NOBODY), 0); // nobody writes it as the group
            test.options.user = NOBODY;
        },
        nullptr },
    { "TableTheRunnerMayWriteButNotRead", // replaced by a rename, as its old bytes cannot be kept
        [](TableFileTest& test) {
            if (const std::string why = cannot_run_as(NOBODY); !why.empty())
                GTEST_SKIP() << why;
            test.use_run_folder("writeonly", NOBODY, 0755);
            old_table(test, 0200);
            ASSERT_EQ(::chown(test.table().c_str(), NOBODY, NOBODY), 0);
            test.options.user = NOBODY;
        },
        nullptr },
    { "SecondNameOfTheTable", [](TableFileTest& test) { table_with_a_second_name(test, 1000); },
        [](TableFileTest& test) {
            EXPECT_EQ(read_bytes(test.run_folder / "OTHER.SYS"), test.new_table());
            EXPECT_EQ(fs::hard_link_count(test.table()), 2u);
        } },
    { "ExtendedAttributesAndAccessList",
        [](TableFileTest& test) {
            old_table(test, 0644);
            const std::string acl = access_control_list();
            if (::setxattr(test.table().c_str(), "user.origin", "kept", 4, 0) != 0
                || ::setxattr(test.table().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
                GTEST_SKIP() << "this file system keeps no extended attributes or access lists";
        },
        [](TableFileTest& test) {
            EXPECT_EQ(attribute_of(test.table(), "user.origin"), "kept");
            EXPECT_EQ(attribute_of(test.table(), "system.posix_acl_access"), access_control_list());
        } },
    { "AppendOnlyFolder",
        [](TableFileTest& test) {
            old_table(test, 0640);
            append_only_run_folder(test);
        },
        nullptr },
    { "AppendOnlyFolderWithoutATable", append_only_run_folder, nullptr },
};

class KeptUpdateTest : public TableFileTest, public ::testing::WithParamInterface<KeptCase> { };

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

TEST_P(KeptUpdateTest, ReplacesTheContentAlone)
{
    GetParam().prepare(*this);
    if (IsSkipped() || HasFatalFailure())
        return;
    const Snapshot before = snapshot_of(table());
    std::vector<std::string> names = entries(run_folder);
    if (!before.exists)
        names.push_back("KOQEL.SYS");
    std::sort(names.begin(), names.end());
    run_expecting(SUCCESS);
    Snapshot expected = before;
    if (!before.exists)
        expected = { true, S_IFREG | (0666 & ~current_umask()), ::geteuid(), ::getegid(), {} };
    expected.content = new_table();
    EXPECT_EQ(snapshot_of(table()), expected);
    EXPECT_EQ(entries(run_folder), names);
    if (GetParam().check)
        GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptUpdateTest, ::testing::ValuesIn(kept_cases),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// In place, a run ended by SIGTERM at any moment leaves the old table or the new one, and a
// reader looking meanwhile never finds the table empty or cut short.
TEST_F(TableFileTest, InPlaceNoBreakAndNoReaderFindsTheTableTorn)
{
    if (cannot_run_as(NOBODY).empty())
        writable_table_in_a_closed_folder(*this);
    else
        table_with_a_second_name(*this, 1000); // in place too, for any user
    ASSERT_FALSE(HasFatalFailure());
    options.folder = run_folder;
    const std::string old_bytes(1000, 'o');
    const std::string table_bytes = new_table();
    const int reader = ::open(table().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int short_reads = 0;
    int cut_short = 0;
    for (int run = 0; run < 150; ++run) {
        write_bytes(table(), old_bytes); // the same file, cut and written: no run is going on
        StartedProgram program = start_program(options);
        const auto stop = std::chrono::steady_clock::now() + std::chrono::microseconds(run * 37 % 2500);
        while (std::chrono::steady_clock::now() < stop && !has_ended(program.pid)) {
            char bytes[2000];
            const ssize_t got = ::pread(reader, bytes, sizeof bytes, 0);
            if (got != static_cast<ssize_t>(old_bytes.size()) && got != static_cast<ssize_t>(table_bytes.size()))
                ++short_reads;
        }
        ::kill(program.pid, SIGTERM);
        const RunResult result = finish_program(program);
        cut_short += result.killed_by(SIGTERM) ? 1 : 0;
        const std::string after = read_bytes(table());
        ASSERT_TRUE(after == old_bytes || after == table_bytes)
            << "run " << run << ": " << after.size() << " bytes";
    }
    ::close(reader);
    EXPECT_EQ(short_reads, 0);
    EXPECT_GT(cut_short, 0) << "no run was ended by the signal: the case shows nothing";
    EXPECT_EQ(staged_leftovers(run_folder), std::vector<std::string> {});
}

// Runs a system tool by the programs' runner; true when it exits with 0.
bool run_tool(const fs::path& tool, std::vector<std::string> arguments)
{
    RunOptions options;
    options.program = tool;
    options.folder = "/";
    options.arguments = std::move(arguments);
    return run_program(options).exited_with(0);
}

// A DOS disk mounted on Linux takes the staged file's name: the table is replaced there as anywhere.
TEST_F(TableFileTest, ADosDiskTakesTheStagedName)
{
    const fs::path image = scratch / "dos.img";
    const fs::path disk = scratch / "dos";
    fs::create_directory(disk);
    std::ofstream(image).close();
    fs::resize_file(image, 2 * 1024 * 1024);
    if (::geteuid() != 0)
        GTEST_SKIP() << "a loop mount needs root";
    if (!run_tool("/usr/sbin/mkfs.vfat", { image.string() }))
        GTEST_SKIP() << "no mkfs.vfat (dosfstools) here";
    if (!run_tool("/usr/bin/mount", { "-t", "vfat", "-o", "loop", image.string(), disk.string() }))
        GTEST_SKIP() << "this kernel cannot loop-mount a DOS (vfat) file system";
    disk_mounted = true;
    run_folder = disk;
    write_bytes(disk / "QELSET.DAT", read_bytes(scratch / "QELSET.DAT"));
    write_bytes(disk / "KOQEL.SYS", std::string(1000, 'o'));
    run_expecting(SUCCESS);
    EXPECT_EQ(read_bytes(table()), new_table());
    EXPECT_EQ(entries(disk), (std::vector<std::string> { "KOQEL.SYS", "QELSET.DAT" }));
}

TEST_F(TableFileTest, AFileSizeLimitThatFitsTheTableIsNoFailure)
{
    options.file_size_limit = 195;
    run_expecting(SUCCESS);
    EXPECT_EQ(read_bytes(table()), new_table());
}

} // namespace
} // namespace qel::test
