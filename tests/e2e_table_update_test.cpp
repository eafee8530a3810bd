// The built program replacing the table where other programs and other disks are part of it: the
// file systems a table lives on, a lease another program holds, two runs at once, and faults made
// to happen at chosen system calls by strace.
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/msdos_fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <strings.h>

namespace qel::test {
namespace {

constexpr const char* STRACE = "/usr/bin/strace";
const std::string OLD_TABLE(1000, 'o');

// Runs a tool with its output dropped; true when it exits with 0.
bool run_tool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* environment[] = { path, nullptr };
    pid_t child = 0;
    const bool started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool strace_works() { return run_tool({ STRACE, "-o", "/dev/null", "-e", "trace=none", "/bin/true" }); }

constexpr int CHATTR_FLAGS = FS_NODUMP_FL | FS_NOATIME_FL | FS_SECRM_FL | FS_UNRM_FL; // chattr +dAsu

// The flags chattr shows, through the ioctl it uses; none where the file system keeps none.
int inode_flags(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = 0;
    if (fd >= 0)
        ::close(fd);
    return flags;
}

// Sets what it can of the flags; gives those the file then has among them.
int set_inode_flags(const fs::path& file, int wanted)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        for (int bit = 1; bit != 0; bit <<= 1)
            if ((wanted & bit) != 0) {
                int more = flags | bit;
                if (::ioctl(fd, FS_IOC_SETFLAGS, &more) == 0)
                    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
            }
    if (fd >= 0)
        ::close(fd);
    return flags & wanted;
}

// The run's folder with the settings file in it, and what the program is run with.
class TableUpdateTest : public ::testing::Test {
public:
    void SetUp() override
    {
        run_folder = scratch.path();
        write_bytes(scratch / "QELSET.DAT", example_settings());
    }

    void TearDown() override
    {
        if (mounted)
            ::umount2(run_folder.c_str(), MNT_DETACH);
    }

    // Makes a new folder the run's folder, with the settings file in it; open to the runner.
    void use_run_folder(const char* name, uid_t owner, mode_t mode)
    {
        run_folder = make_run_folder(scratch, name, owner, mode);
        ASSERT_FALSE(run_folder.empty()) << name;
    }

    fs::path table() const { return run_folder / "KOQEL.SYS"; }

    // The program, or strace running it with the options given, as the options' user.
    RunOptions traced(std::vector<std::string> strace_options, fs::path program = QELSET_PROGRAM) const
    {
        RunOptions traced_run = options;
        traced_run.program = STRACE;
        if (options.user)
            program = program_for(*options.user, program);
        traced_run.arguments = std::move(strace_options);
        traced_run.arguments.push_back(program.string());
        traced_run.arguments.insert(
            traced_run.arguments.end(), options.arguments.begin(), options.arguments.end());
        return traced_run;
    }

    // Runs and checks what every ending shares: the message, exit code 0 and nothing on
    // standard error.
    void expect_run(const RunOptions& run_options, std::string_view message)
    {
        RunOptions in_folder = run_options;
        in_folder.folder = run_folder;
        const RunResult run = run_program(in_folder);
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, console_bytes(message));
        EXPECT_EQ(run.errors, "");
    }

    ScratchFolder scratch;
    fs::path run_folder;
    RunOptions options;
    bool mounted = false;
};

using Names = std::vector<std::string>;

// Mounts a file system of the kind over the run's folder: from a loop image made by mkfs, or
// through its FUSE driver. False when this host cannot.
struct FileSystem {
    const char* name;
    std::vector<std::string> make;  // the mkfs command, the image's path after it
    std::vector<std::string> mount; // the mount command, the image and the folder after it
    std::size_t image_size;
    bool keeps_flags = false; // takes the chattr flags the case sets
};

const FileSystem file_systems[] = {
    { "tmpfs", {}, {}, 0, true },
    { "ext4", { "mkfs.ext4", "-q", "-F" }, { "mount", "-o", "loop" }, 32 << 20, true },
    { "xfs", { "mkfs.xfs", "-q", "-f" }, { "mount", "-o", "loop" }, 320 << 20, true },
    { "btrfs", { "mkfs.btrfs", "-q", "-f" }, { "mount", "-o", "loop" }, 128 << 20, true },
    { "exfat", { "mkfs.exfat" }, { "mount", "-t", "exfat-fuse", "-o", "loop" }, 8 << 20 },
    { "ntfs", { "mkntfs", "-q", "-Q", "-F" }, { "ntfs-3g" }, 8 << 20 },
    // NFS v4.2 from a server on this machine, which tests/uml/guest-disks.sh runs; skipped elsewhere.
    { "nfs4", {}, { "mount", "-t", "nfs4", "-o", "vers=4.2", "127.0.0.1:/" }, 0 },
    // These two need a kernel with FAT: where this one lacks it, they are skipped with the reason.
    { "vfat-shortname-lower", { "mkfs.vfat" }, { "mount", "-t", "vfat", "-o", "loop,shortname=lower" }, 4 << 20 },
    { "msdos", { "mkfs.msdos" }, { "mount", "-t", "msdos", "-o", "loop" }, 4 << 20 },
};

std::string mount_file_system(TableUpdateTest& test, const FileSystem& kind)
{
    if (::geteuid() != 0)
        return "mounting needs root";
    const fs::path disk = test.scratch / "disk";
    fs::create_directory(disk);
    if (kind.make.empty() && kind.mount.empty()) {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            return "no tmpfs here";
    } else if (kind.make.empty()) { // a network folder: the command names its source
        std::vector<std::string> mount = kind.mount;
        mount.push_back(disk.string());
        if (!run_tool(mount))
            return "no " + std::string(kind.name) + " server to mount here";
    } else {
        const fs::path image = test.scratch / "disk.img";
        std::ofstream(image).close();
        fs::resize_file(image, kind.image_size);
        std::vector<std::string> make = kind.make;
        make.push_back(image.string());
        if (!run_tool(make))
            return "no " + make[0] + " here";
        std::vector<std::string> mount = kind.mount;
        mount.insert(mount.end(), { image.string(), disk.string() });
        if (!run_tool(mount))
            return "this host cannot mount " + std::string(kind.name) + " (its kernel or its FUSE driver)";
    }
    test.mounted = true;
    test.run_folder = disk;
    write_bytes(disk / "QELSET.DAT", read_bytes(test.scratch / "QELSET.DAT"));
    return "";
}

void PrintTo(const FileSystem& kind, std::ostream* out) { *out << kind.name; }

class FileSystemTest : public TableUpdateTest, public ::testing::WithParamInterface<FileSystem> { };

// Each file system the table may live on: the table is replaced, keeps its bits, owner and chattr
// flags, and the leftovers of killed runs go, in whatever letter case the disk shows their names,
// while a name that only looks like one stays.
TEST_P(FileSystemTest, ReplacesTheTableKeepingItsFlagsAndRemovesLeftovers)
{
    if (const std::string why = mount_file_system(*this, GetParam()); !why.empty())
        GTEST_SKIP() << why;
    write_bytes(table(), OLD_TABLE);
    const int flags = set_inode_flags(table(), CHATTR_FLAGS);
    if (GetParam().keeps_flags) {
        ASSERT_NE(flags, 0) << "no chattr flag could be set: the case would show nothing of them";
    }
    struct stat before;
    ASSERT_EQ(::stat(table().c_str(), &before), 0);
    const char* const leftovers[] = { "f87eca6d.qnw", "0A1B2C3D.QNW" };
    for (const char* name : leftovers)
        write_bytes(run_folder / name, "left by a killed run");
    write_bytes(run_folder / "f87eca6g.qnw", "no staged name: not hexadecimal");
    // A DOS disk shows each name in the one case its mount options say.
    Names expected = entries(run_folder);
    std::erase_if(expected, [&](const std::string& name) {
        return std::any_of(std::begin(leftovers), std::end(leftovers),
            [&](const char* leftover) { return ::strcasecmp(name.c_str(), leftover) == 0; });
    });

    expect_run(options, SUCCESS);
    struct stat after;
    ASSERT_EQ(::stat(table().c_str(), &after), 0);
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(inode_flags(table()) & CHATTR_FLAGS, flags);
    EXPECT_EQ(entries(run_folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Disks, FileSystemTest, ::testing::ValuesIn(file_systems),
    [](const ::testing::TestParamInfo<FileSystem>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A DOS floppy of 1440 KB whose root folder holds 16 entries, and the DOS attributes of a file.
const FileSystem floppy { "floppy", { "mkfs.vfat", "-F", "12", "-r", "16" },
    { "mount", "-t", "vfat", "-o", "loop" }, 1440 << 10 };
constexpr unsigned HIDDEN_SYSTEM_ARCHIVE = ATTR_HIDDEN | ATTR_SYS | ATTR_ARCH; // 0x26, as ATTRIB +H +S shows it

unsigned dos_attributes(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    unsigned attributes = 0;
    if (fd < 0 || ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
        attributes = ~0u;
    if (fd >= 0)
        ::close(fd);
    return attributes;
}

// Fills the disk's root folder, or its data area, until the disk refuses with "no space".
void fill_root_folder(TableUpdateTest& test)
{
    for (unsigned number = 0; number < 10000; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "FILL%04u.TXT", number % 10000); // 8.3 in upper case: one entry each
        const int fd = ::open((test.run_folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            return;
        }
        ::close(fd);
    }
    FAIL() << "the root folder took 10000 files";
}

void fill_data_area(TableUpdateTest& test)
{
    const int fd = ::open((test.run_folder / "FILLER.BIN").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // A write that needs more clusters than are free fails whole: smaller ones take the rest.
    const std::string block(4096, 'f');
    for (std::size_t size : { 4096, 512, 1 })
        while (::write(fd, block.data(), size) > 0) { }
    ::close(fd);
}

// What the DOS machine's own disk brings to an update: a root folder with no free entry (the
// table is then rewritten in place), no free cluster for an empty old table to grow into (the
// update fails and the old table stays), a table marked hidden and system (it stays so).
struct DosDiskCase {
    const char* name;
    std::size_t old_size;
    void (*prepare)(TableUpdateTest& test);
    std::string_view message;
    bool replaced;
    unsigned attributes;
};

const DosDiskCase dos_disk_cases[] = {
    { "FullRootFolder", 1000, fill_root_folder, SUCCESS, true, ATTR_ARCH },
    { "FullDataArea", 0, fill_data_area, FAILURE, false, ATTR_ARCH },
    { "HiddenSystemTable", 1000,
        [](TableUpdateTest& test) {
            const int fd = ::open(test.table().c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            unsigned attributes = HIDDEN_SYSTEM_ARCHIVE;
            ASSERT_EQ(::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes), 0);
            ::close(fd);
        },
        SUCCESS, true, HIDDEN_SYSTEM_ARCHIVE },
};

void PrintTo(const DosDiskCase& c, std::ostream* out) { *out << c.name; }

class DosDiskTest : public TableUpdateTest, public ::testing::WithParamInterface<DosDiskCase> { };

TEST_P(DosDiskTest, KeepsTheTableWholeAndItsAttributes)
{
    if (const std::string why = mount_file_system(*this, floppy); !why.empty())
        GTEST_SKIP() << why;
    const std::string old_table(GetParam().old_size, 'o');
    write_bytes(table(), old_table);
    GetParam().prepare(*this);
    if (HasFatalFailure())
        return;
    const Names names = entries(run_folder);
    struct stat before;
    ASSERT_EQ(::stat(table().c_str(), &before), 0);
    expect_run(options, GetParam().message);
    struct stat after;
    ASSERT_EQ(::stat(table().c_str(), &after), 0);
    EXPECT_EQ(read_bytes(table()), GetParam().replaced ? example_table() : old_table);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(dos_attributes(table()), GetParam().attributes);
    EXPECT_EQ(entries(run_folder), names);
}

INSTANTIATE_TEST_SUITE_P(Disks, DosDiskTest, ::testing::ValuesIn(dos_disk_cases),
    [](const ::testing::TestParamInfo<DosDiskCase>& info) { return std::string(info.param.name); });

// The system calls a traced run made, one a line.
std::vector<std::string> trace_lines(const fs::path& trace)
{
    std::vector<std::string> lines;
    std::istringstream text(read_bytes(trace));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// NFS turns these locks into byte-range locks and refuses (EBADF) an exclusive one on a file open
// only for reading, a shared one on a file open only for writing. A run that meets a leftover, its
// own staged file and the table asks only for locks its opens allow, so it works there too.
TEST_F(TableUpdateTest, EveryLockIsOneItsOpenAllowsAsNfsWants)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    write_bytes(table(), OLD_TABLE);
    write_bytes(run_folder / "0A1B2C3D.QNW", "left by a killed run");
    const ScratchFolder traces;
    expect_run(traced({ "-o", (traces / "trace").string(), "-e", "trace=openat,flock,close" }), SUCCESS);
    const std::regex opened(R"(^openat\([^,]+, "[^"]*", ([A-Z_|]+).*\) = (\d+))");
    const std::regex locked(R"(^flock\((\d+), (LOCK_[A-Z_|]+)\))");
    std::map<std::string, std::string> modes; // by descriptor, as the last open of it gave it
    int locks = 0;
    for (const std::string& line : trace_lines(traces / "trace")) {
        std::smatch match;
        if (std::regex_search(line, match, opened))
            modes[match[2]] = match[1];
        if (!std::regex_search(line, match, locked))
            continue;
        ++locks;
        const std::string mode = modes[match[1]];
        const bool exclusive = match[2].str().find("LOCK_EX") != std::string::npos;
        const bool allowed = mode.find("O_RDWR") != std::string::npos
            || mode.find(exclusive ? "O_WRONLY" : "O_RDONLY") != std::string::npos;
        EXPECT_TRUE(allowed) << line << " on a descriptor opened " << mode;
    }
    EXPECT_GE(locks, 2) << "the leftover and the staged file are both locked";
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(run_folder), (Names { "KOQEL.SYS", "QELSET.DAT" }));
}

// A program holding a read lease on the table (as a file server does for its clients' oplocks and
// delegations) is asked to let go, and the update waits for it instead of failing.
TEST_F(TableUpdateTest, ALeaseOnTheTableIsBrokenAndWaitedFor)
{
    write_bytes(table(), OLD_TABLE);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sigset_t asked;
        sigemptyset(&asked);
        sigaddset(&asked, SIGIO); // the signal that asks a lease's holder to let go
        ::sigprocmask(SIG_BLOCK, &asked, nullptr);
        const int fd = ::open(table().c_str(), O_RDONLY);
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
            ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        const timespec limit { 10, 0 };
        const bool was_asked = ::sigtimedwait(&asked, nullptr, &limit) == SIGIO;
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::_exit(was_asked ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool held = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!held) {
        ::waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "this file system takes no lease";
    }
    expect_run(options, SUCCESS);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lease's holder was never asked to let go";
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(run_folder), (Names { "KOQEL.SYS", "QELSET.DAT" }));
}

// Two runs rewriting one table in place at once: one fails beyond a file-size limit and is held by
// strace just before it puts back what it wrote over, while the other writes the whole table. Each
// run's message holds: the table ends as the new one, with none of the failed run's old bytes.
TEST_F(TableUpdateTest, TwoRewritesInPlaceAtOnceEachKeepTheirWord)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    write_bytes(table(), OLD_TABLE);
    ASSERT_EQ(::link(table().c_str(), (run_folder / "OTHER.SYS").c_str()), 0); // so rewritten in place
    // Its writes: 100 bytes up to the limit, one refused beyond it, then the old bytes put back.
    RunOptions failing = traced(
        { "-o", "/dev/null", "-e", "trace=pwrite64", "-e", "inject=pwrite64:delay_enter=1500000:when=3" });
    failing.file_size_limit = 100;
    failing.folder = run_folder;
    StartedProgram first = start_program(failing);
    const auto untouched = [&] { return read_bytes(table()).compare(0, 100, OLD_TABLE, 0, 100) == 0; };
    while (untouched() && !has_ended(first.pid))
        ::usleep(1000);
    expect_run(options, SUCCESS);
    const RunResult failed = finish_program(first);
    EXPECT_EQ(failed.output, console_bytes(FAILURE)) << failed;
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(run_folder), (Names { "KOQEL.SYS", "OTHER.SYS", "QELSET.DAT" }));
}

// The number of the call of syscall, counted as strace's inject counts it, that comes first after
// a line the predicate picks; 0 when there is none.
int call_after(
    const std::vector<std::string>& lines, const std::string& syscall, bool (*picks)(const std::string&))
{
    int number = 0;
    bool seen = false;
    for (const std::string& line : lines) {
        if (line.starts_with(syscall + "(")) {
            ++number;
            if (seen)
                return number;
        }
        seen = seen || picks(line);
    }
    return 0;
}

// An I/O error on the look at a staged file right after its creation: the run makes another one,
// and neither is left behind.
TEST_F(TableUpdateTest, AStagedFileThatCannotBeLookedAtIsRemoved)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    write_bytes(table(), OLD_TABLE);
    const ScratchFolder traces;
    expect_run(traced({ "-o", (traces / "trace").string(), "-e", "trace=openat,newfstatat" }), SUCCESS);
    const int look = call_after(trace_lines(traces / "trace"), "newfstatat", [](const std::string& line) {
        return line.starts_with("openat(") && line.find("O_EXCL") != std::string::npos;
    });
    ASSERT_GT(look, 0) << "no look at a newly made staged file was traced";
    write_bytes(table(), OLD_TABLE);
    const std::string inject = "inject=newfstatat:error=EIO:when=" + std::to_string(look);
    expect_run(traced({ "-o", "/dev/null", "-e", "trace=newfstatat", "-e", inject }), SUCCESS);
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(run_folder), (Names { "KOQEL.SYS", "QELSET.DAT" }));
}

// A folder the runner may write but not list (a drop folder): a run killed before its rename leaves
// nothing there, since no later run of the same user could find it to remove it.
TEST_F(TableUpdateTest, AKilledRunLeavesNothingInAFolderTheRunnerCannotList)
{
    if (const std::string why = cannot_run_as(NOBODY); !why.empty())
        GTEST_SKIP() << why;
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    use_run_folder("drop", 0, 0733);
    write_bytes(table(), OLD_TABLE);
    ASSERT_EQ(::chown(table().c_str(), NOBODY, NOBODY), 0);
    options.user = NOBODY;
    RunOptions killed
        = traced({ "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:signal=SIGKILL:when=1" });
    killed.folder = run_folder;
    const RunResult run = run_program(killed);
    EXPECT_EQ(run.output, console_bytes()) << "killed at the flush of the new table, after the banner";
    EXPECT_EQ(read_bytes(table()), OLD_TABLE);
    EXPECT_EQ(entries(run_folder), (Names { "KOQEL.SYS", "QELSET.DAT" }));
    expect_run(options, SUCCESS);
    EXPECT_EQ(read_bytes(table()), example_table());
    EXPECT_EQ(entries(run_folder), (Names { "KOQEL.SYS", "QELSET.DAT" }));
}

// A table that cannot be rewritten in place, for its old bytes cannot be kept to be put back:
// qelset fails and changes nothing, and qel build says why.
struct UnkeptCase {
    const char* name;
    void (*prepare)(TableUpdateTest& test);
    const char* reason;
};

const UnkeptCase unkept_cases[] = {
    { "WriteOnlyInAClosedFolder",
        [](TableUpdateTest& test) {
            if (const std::string why = cannot_run_as(NOBODY); !why.empty())
                GTEST_SKIP() << why;
            test.use_run_folder("closed", 0, 0755);
            write_bytes(test.table(), OLD_TABLE);
            ASSERT_EQ(::chown(test.table().c_str(), NOBODY, NOBODY), 0);
            ASSERT_EQ(::chmod(test.table().c_str(), 0200), 0);
            test.options.user = NOBODY;
        },
        "cannot be created: Permission denied: it may be written but not read" },
    { "LargerThan16MiBWithASecondName",
        [](TableUpdateTest& test) {
            write_bytes(test.table(), OLD_TABLE);
            fs::resize_file(test.table(), (16 << 20) + 1);
            ASSERT_EQ(::link(test.table().c_str(), (test.run_folder / "OTHER.SYS").c_str()), 0);
        },
        "cannot be created: File too large: it is larger than 16 MiB" },
};

void PrintTo(const UnkeptCase& c, std::ostream* out) { *out << c.name; }

class UnkeptTableTest : public TableUpdateTest, public ::testing::WithParamInterface<UnkeptCase> { };

TEST_P(UnkeptTableTest, FailsChangingNothingAndQelSaysWhy)
{
    GetParam().prepare(*this);
    if (IsSkipped() || HasFatalFailure())
        return;
    const Names names = entries(run_folder);
    const std::string before = read_bytes(table());
    expect_run(options, FAILURE);
    RunOptions build = options;
    build.program = QEL_PROGRAM;
    build.arguments = { "build" };
    build.folder = run_folder;
    const RunResult run = run_program(build);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.errors.find(GetParam().reason), std::string::npos) << run.errors;
    EXPECT_EQ(read_bytes(table()), before);
    EXPECT_EQ(entries(run_folder), names);
}

INSTANTIATE_TEST_SUITE_P(Table, UnkeptTableTest, ::testing::ValuesIn(unkept_cases),
    [](const ::testing::TestParamInfo<UnkeptCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
