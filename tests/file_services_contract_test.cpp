// The file services' contract, which the job relies on, run once over the in-memory files the job
// tests use and once over the host's files on a real folder.
//
// Where the two differ, they do so on purpose, and the cases say so:
// - A create cuts an existing file to length 0 at once in memory, as the old system did; the host
//   stages the new bytes, so the old file stays whole until the handle is closed.
// - A file marked read-only cannot be opened for writing in memory, as under the old system's
//   read-only attribute; on the host, root may open it, though no create replaces it.
// - Handles count from 5 in memory and are the host's descriptors on the host.
// - A full disk is modelled in memory; the host's is met on small disks in the end-to-end tests,
//   and folders that are missing exist only on the host.
#include "platform/memory/memory_files.h"
#include "platform/posix/host_files.h"
#include "support/file_calls.h"
#include "support/forwarding_files.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>

namespace qel::test {
namespace {

// A place where files are made and looked at, and the file services that reach it.
class FileWorld {
public:
    virtual ~FileWorld() = default;
    virtual FileServices& files() = 0;
    virtual void put(const std::string& name, std::string_view bytes) = 0;
    virtual std::string content(const std::string& name) = 0;
    virtual void make_folder(const std::string& name) = 0;
    virtual void make_read_only(const std::string& name) = 0;
    virtual std::vector<std::string> names() = 0;
    // The difference in how a create treats the old file before the close; see above.
    virtual bool create_cuts_at_once() const = 0;
};

// The in-memory files, reached directly.
class MemoryWorld : public FileWorld {
public:
    FileServices& files() override { return memory_; }
    void put(const std::string& name, std::string_view bytes) override { memory_.put(name, bytes); }
    std::string content(const std::string& name) override { return memory_.content(name); }
    void make_folder(const std::string& name) override { memory_.files[name].directory = true; }
    void make_read_only(const std::string& name) override { memory_.files[name].read_only = true; }
    std::vector<std::string> names() override
    {
        std::vector<std::string> names;
        for (const auto& [name, file] : memory_.files)
            names.push_back(name);
        return names;
    }
    bool create_cuts_at_once() const override { return true; }

protected:
    MemoryFiles memory_;
};

// The in-memory files behind a wrapper that lends lines the seam's own way: a read of the window
// and a move back.
class SeamWorld final : public MemoryWorld {
public:
    FileServices& files() override { return seam_; }

private:
    ForwardingFiles seam_ { memory_ };
};

// Works in a scratch folder made the current one, so bare names work as the program uses them.
class HostWorld final : public FileWorld {
public:
    HostWorld()
    {
        if (!::getcwd(previous_, sizeof previous_) || ::chdir(folder_.path().c_str()) != 0)
            throw std::runtime_error("cannot work in the scratch folder");
    }
    ~HostWorld() override { (void)!::chdir(previous_); }
    HostWorld(const HostWorld&) = delete;
    HostWorld& operator=(const HostWorld&) = delete;

    FileServices& files() override { return files_; }
    void put(const std::string& name, std::string_view bytes) override { write_bytes(name, bytes); }
    std::string content(const std::string& name) override { return read_bytes(name); }
    void make_folder(const std::string& name) override { fs::create_directory(name); }
    void make_read_only(const std::string& name) override { fs::permissions(name, fs::perms(0444)); }
    std::vector<std::string> names() override { return entries("."); }
    bool create_cuts_at_once() const override { return false; }

private:
    ScratchFolder folder_;
    PosixFiles files_;
    char previous_[PATH_MAX] {};
};

struct World {
    const char* name;
    std::function<std::unique_ptr<FileWorld>()> make;
};

void PrintTo(const World& world, std::ostream* out) { *out << world.name; }

class FileServicesContract : public ::testing::TestWithParam<World> {
protected:
    void SetUp() override { world = GetParam().make(); }

    FileServices& files() { return world->files(); }
    std::unique_ptr<FileWorld> world;
};

TEST_P(FileServicesContract, NamesLoseTheirLeadingBlanksOnly)
{
    world->put("QELSET.DAT", "settings");
    const int handle = files().OPEN_FILE("  QELSET.DAT", READ_ONLY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_some(files(), handle, 255), "settings");
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
    EXPECT_EQ(files().OPEN_FILE("QELSET.DAT ", READ_ONLY), FAILED);

    const int created = files().CREATE_FILE("  KOQEL.SYS", 0);
    ASSERT_GE(created, 0);
    EXPECT_EQ(write_text(files(), created, "table"), 5);
    EXPECT_EQ(files().CLOSE_FILE(created), 0);
    EXPECT_EQ(world->content("KOQEL.SYS"), "table");
}

TEST_P(FileServicesContract, OpenAndCreateFailOnNamesThatAreNoFile)
{
    world->make_folder("FOLDER");
    struct Case {
        const char* name;
        bool create;
    };
    const Case cases[] = {
        { "QELSET.DAT", false }, // missing
        { "", false },
        { "   ", false },
        { "FOLDER", false },
        { "", true },
        { "   ", true },
        { "FOLDER", true },
    };
    for (const Case& c : cases) {
        const int handle = c.create ? files().CREATE_FILE(c.name, 0) : files().OPEN_FILE(c.name, READ_ONLY);
        EXPECT_EQ(handle, FAILED) << '"' << c.name << "\" create=" << c.create;
    }
    EXPECT_EQ(world->names(), std::vector<std::string> { "FOLDER" });
}

TEST_P(FileServicesContract, ReadsGiveWhatIsLeftThenZero)
{
    world->put("TEN", "0123456789");
    const int handle = files().OPEN_FILE("TEN", READ_ONLY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_some(files(), handle, 255), "0123456789");
    std::uint8_t buffer[255];
    EXPECT_EQ(files().READ_FILE(handle, buffer, 255), 0);
    EXPECT_EQ(files().READ_FILE(handle, buffer, 1), 0);
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
}

TEST_P(FileServicesContract, SeeksMoveTheNextRead)
{
    const std::string bytes = counting_bytes(300);
    world->put("THREE_HUNDRED", bytes);
    const int handle = files().OPEN_FILE("THREE_HUNDRED", READ_ONLY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_some(files(), handle, 255).size(), 255u);
    EXPECT_EQ(files().SEEK_FILE(handle, -200, FROM_CURRENT), 55);
    EXPECT_EQ(read_some(files(), handle, 10), bytes.substr(55, 10));
    EXPECT_EQ(files().SEEK_FILE(handle, 0, FROM_START), 0);
    EXPECT_EQ(read_some(files(), handle, 3), bytes.substr(0, 3));
    EXPECT_EQ(files().SEEK_FILE(handle, 7, FROM_START), 7);
    EXPECT_EQ(files().SEEK_FILE(handle, -8, FROM_CURRENT), FAILED);
    EXPECT_EQ(files().SEEK_FILE(handle, -1, FROM_END), 299);
    EXPECT_EQ(files().SEEK_FILE(handle, -10, FROM_END), 290);
    EXPECT_EQ(read_some(files(), handle, 255), bytes.substr(290));
    EXPECT_EQ(files().SEEK_FILE(handle, 0, 3), FAILED); // no such method
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
}

TEST_P(FileServicesContract, HandlesNotOpenFailEveryOperation)
{
    world->put("FILE", "bytes");
    const int closed = files().OPEN_FILE("FILE", READ_ONLY);
    ASSERT_GE(closed, 0);
    EXPECT_EQ(files().CLOSE_FILE(closed), 0);
    std::uint8_t buffer[8] = {};
    // The standard handles too: they are the console's, never opened through these services.
    for (const int handle : { FAILED, closed, 0, 1, 2, 1000 }) {
        EXPECT_EQ(files().READ_FILE(handle, buffer, 8), FAILED) << handle;
        EXPECT_EQ(files().WRITE_FILE(handle, buffer, 8), FAILED) << handle;
        EXPECT_EQ(files().SEEK_FILE(handle, 0, FROM_CURRENT), FAILED) << handle;
        EXPECT_EQ(files().CLOSE_FILE(handle), FAILED) << handle;
    }
    EXPECT_EQ(world->content("FILE"), "bytes");
}

TEST_P(FileServicesContract, AFileOpenedForReadingIsNotWritten)
{
    world->put("FILE", "bytes");
    const int handle = files().OPEN_FILE("FILE", READ_ONLY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_text(files(), handle, "other"), FAILED);
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
    EXPECT_EQ(world->content("FILE"), "bytes");
}

// The old file goes at the create in memory and at the close on the host; after the close both
// hold exactly what was written, and nothing else is left in the folder.
TEST_P(FileServicesContract, CreateReplacesTheOldFileWithExactlyWhatWasWritten)
{
    const std::string old_bytes = counting_bytes(1000);
    world->put("KOQEL.SYS", old_bytes);
    const int handle = files().CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    const std::string table = counting_bytes(195);
    EXPECT_EQ(write_text(files(), handle, table.substr(0, 100)), 100);
    EXPECT_EQ(write_text(files(), handle, table.substr(100)), 95);
    EXPECT_EQ(world->content("KOQEL.SYS"), world->create_cuts_at_once() ? table : old_bytes)
        << "before the handle was closed";
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
    EXPECT_EQ(world->content("KOQEL.SYS"), table);
    EXPECT_EQ(world->names(), std::vector<std::string> { "KOQEL.SYS" });
}

TEST_P(FileServicesContract, CreateAndCloseLeaveAnEmptyFile)
{
    world->put("KOQEL.SYS", std::string(1000, 'x'));
    const int handle = files().CREATE_FILE("KOQEL.SYS", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(world->content("KOQEL.SYS"), world->create_cuts_at_once() ? "" : std::string(1000, 'x'));
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
    EXPECT_EQ(world->content("KOQEL.SYS"), "");
    EXPECT_EQ(files().CLOSE_FILE(handle), FAILED) << "closed a second time";
}

// A file with no write permission is read-only, for root as well; the failed create's handle
// then fails every operation, as the table writer relies on.
TEST_P(FileServicesContract, AReadOnlyFileIsNotCreatedOverEvenByRoot)
{
    world->put("KOQEL.SYS", "old table");
    world->make_read_only("KOQEL.SYS");
    const int handle = files().CREATE_FILE("KOQEL.SYS", 0);
    EXPECT_EQ(handle, FAILED);
    EXPECT_EQ(write_text(files(), handle, "new"), FAILED);
    EXPECT_EQ(files().CLOSE_FILE(handle), FAILED);
    EXPECT_EQ(world->content("KOQEL.SYS"), "old table");
    EXPECT_EQ(world->names(), std::vector<std::string> { "KOQEL.SYS" });
}

// Lines of every length up to past the window, of blanks and letters with lone CRs and LFs among
// them, over more bytes than a host's read-ahead holds at once.
std::string lines_of_every_shape(std::size_t size)
{
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const char alphabet[] = { 'a', ' ', '7', 'a', '\r', '\n' };
    std::string bytes;
    while (bytes.size() < size) {
        const std::size_t length = next() % 8 == 0 ? 200 + next() % 120 : next() % 40;
        for (std::size_t k = 0; k < length; ++k)
            bytes += alphabet[next() % (next() % 4 == 0 ? 6 : 4)];
        bytes += "\r\n";
    }
    return bytes;
}

// lend_line against the rule it keeps: the first CR LF within the window of 255 bytes from the
// position ends the line and the position moves just past it; without one, the position stays
// where the read left it, the window's length further. Every call, whatever it found.
TEST_P(FileServicesContract, LendLineFindsTheFirstCrLfInItsWindowAndMovesPastIt)
{
    const std::string bytes = lines_of_every_shape(300'000);
    world->put("QELSET.DAT", bytes);
    const int handle = files().OPEN_FILE("QELSET.DAT", READ_ONLY);
    ASSERT_GE(handle, 0);
    std::size_t position = 0;
    int lines = 0;
    int misses = 0;
    for (int call = 0; position < bytes.size() || call % 4 != 0; ++call) {
        SCOPED_TRACE("call " + std::to_string(call) + " at " + std::to_string(position));
        const std::size_t window = std::min<std::size_t>(255, bytes.size() - position);
        const std::size_t pair = bytes.substr(position, window).find("\r\n");
        std::uint8_t buffer[255];
        const LentLine lent = files().lend_line(handle, buffer, 255);
        ASSERT_EQ(lent.length, static_cast<int>(window));
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(lent.block), window), bytes.substr(position, window));
        if (pair == std::string::npos) {
            ASSERT_EQ(lent.line_end, -1);
            position += window;
            misses += window > 0;
        } else {
            ASSERT_EQ(lent.line_end, static_cast<int>(pair));
            position += pair + 2;
            ++lines;
        }
        if (call % 3 == 0) {
            ASSERT_EQ(files().SEEK_FILE(handle, 0, FROM_CURRENT), static_cast<std::int32_t>(position));
        }
    }
    EXPECT_GT(lines, 5'000);
    EXPECT_GT(misses, 10) << "lines too long for the window among them";
    EXPECT_EQ(files().CLOSE_FILE(handle), 0);
}

TEST_P(FileServicesContract, LendLineOnAHandleThatIsNotOpenLendsNothing)
{
    std::uint8_t buffer[255];
    for (const int handle : { FAILED, 99 }) {
        const LentLine lent = files().lend_line(handle, buffer, 255);
        EXPECT_EQ(lent.length, 0);
        EXPECT_EQ(lent.line_end, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, FileServicesContract,
    ::testing::Values(World { "Memory", [] { return std::make_unique<MemoryWorld>(); } },
        World { "MemoryThroughTheSeam", [] { return std::make_unique<SeamWorld>(); } },
        World { "Posix", [] { return std::make_unique<HostWorld>(); } }),
    [](const ::testing::TestParamInfo<World>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
