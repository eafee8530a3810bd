// A table file name that is a link, in folders that everyone may write to: which links qelset and
// qel build follow, and that a refused one leaves the link, its target and both folders as they were.
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

namespace qel::test {
namespace {

constexpr uid_t PLANTER = 1234; // neither the runner nor any folder's owner

enum class Runner { Root, Nobody };
enum class Program { Qelset, QelBuild };

const char* name_of(Runner runner) { return runner == Runner::Root ? "Root" : "Nobody"; }
const char* name_of(Program program) { return program == Program::Qelset ? "Qelset" : "QelBuild"; }
// GoogleTest finds PrintTo by the argument's namespace when it prints a value, so a failing case
// shows Root or Qelset instead of raw bytes.
void PrintTo(Runner runner, std::ostream* out) { *out << name_of(runner); }
void PrintTo(Program program, std::ostream* out) { *out << name_of(program); }

// What a test can see of one name without following it.
struct Seen {
    // The defaults stand for a name that is not there, so two looks at a missing name compare
    // equal.
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    std::string content; // a file's bytes, a link's text
    // Compares all four fields, so a changed type, permission bit, owner or byte makes two looks
    // differ.
    bool operator==(const Seen&) const = default;
};

// The mode is printed in octal with its type bits, so a plain file of 0640 shows as 100640. The
// content is cut to 40 characters.
void PrintTo(const Seen& s, std::ostream* out)
{
    *out << (s.exists ? "" : "absent ") << std::oct << s.mode << std::dec << " of " << s.owner << " \""
         << s.content.substr(0, 40) << '"';
}

Seen seen(const fs::path& path)
{
    struct stat status;
    // lstat reports on the link itself, where stat would report on the file it leads to.
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    Seen result { true, status.st_mode, status.st_uid, {} };
    result.content = S_ISLNK(status.st_mode) ? fs::read_symlink(path).string() : read_bytes(path);
    return result;
}

// Three shared folders of root's and one of the runner's, all reachable by the runner:
//   shared/  1777, where the program runs unless a case says otherwise
//   second/  1777, for the second link of a chain
//   open/    0777 without the sticky bit
//   victim/  the runner's own folder, holding target.sys, the file a link leads to
class LinkFolders {
public:
    explicit LinkFolders(uid_t runner)
        : runner(runner)
    {
        ::chmod(scratch.path().c_str(), 0755);
        // The modes are plain int in the list, hence the cast. Owner 0 makes root the owner of all
        // three folders.
        for (const auto& [name, mode] : { std::pair { "shared", 01777 }, { "second", 01777 }, { "open", 0777 } })
            make_folder(scratch / name, 0, static_cast<mode_t>(mode));
        make_folder(victim(), runner, 0755);
        write_bytes(target(), std::string(1000, 'v'));
        ::chown(target().c_str(), runner, runner);
        ::chmod(target().c_str(), 0640);
        // Only these two folders are ever a case's run_folder, so only they need settings. Mode
        // 0644 lets a runner other than root read the file.
        for (const char* folder : { "shared", "open" }) {
            write_bytes(scratch / folder / "QELSET.DAT", example_settings());
            ::chmod((scratch / folder / "QELSET.DAT").c_str(), 0644);
        }
    }

    fs::path folder(const char* name) const { return scratch / name; }
    fs::path victim() const { return scratch / "victim"; }
    fs::path target() const { return victim() / "target.sys"; }

    // Makes a link owned by owner; owner 0 is the shared folders' owner.
    static void link(const fs::path& text, const fs::path& at, uid_t owner)
    {
        // The text is stored as given and need not lead anywhere. lchown then changes the owner of
        // the link; chown would follow it and change the target's owner instead.
        fs::create_symlink(text, at);
        ::lchown(at.c_str(), owner, owner);
    }

    ScratchFolder scratch;
    uid_t runner;

private:
    static void make_folder(const fs::path& path, uid_t owner, mode_t mode)
    {
        // The mode is set in a step of its own because the umask cuts the bits a new folder gets,
        // which would spoil 0777.
        fs::create_directory(path);
        ::chown(path.c_str(), owner, owner);
        ::chmod(path.c_str(), mode);
    }
};

struct LinkCase {
    const char* name;
    bool followed;
    const char* run_folder;
    void (*plant)(LinkFolders& f); // makes run_folder/KOQEL.SYS
};

// In a sticky folder the cases expect a link to be followed only when the runner or the folder's
// owner owns it, and this holds for each link on the way. With Runner::Root both are user 0, so
// OwnedByTheRunner and OwnedByTheFoldersOwner differ only for Nobody.
const LinkCase link_cases[] = {
    { "PlantedByAnotherUser", false, "shared",
        [](LinkFolders& f) { f.link(f.target(), f.folder("shared") / "KOQEL.SYS", PLANTER); } },
    { "OwnedByTheRunner", true, "shared",
        [](LinkFolders& f) { f.link(f.target(), f.folder("shared") / "KOQEL.SYS", f.runner); } },
    { "OwnedByTheFoldersOwner", true, "shared",
        [](LinkFolders& f) { f.link(f.target(), f.folder("shared") / "KOQEL.SYS", 0); } },
    { "PlantedInAFolderWithoutStickyBit", true, "open",
        [](LinkFolders& f) { f.link(f.target(), f.folder("open") / "KOQEL.SYS", PLANTER); } },
    { "ChainWhoseSecondLinkIsPlanted", false, "shared",
        [](LinkFolders& f) {
            f.link(f.target(), f.folder("second") / "hop", PLANTER);
            // The first link is the runner's own and would be followed by itself, so a refusal can
            // only come from the second. Its text is resolved from shared/, giving second/hop.
            f.link("../second/hop", f.folder("shared") / "KOQEL.SYS", f.runner);
        } },
    { "PlantedFolderLinkOnTheWay", false, "shared",
        [](LinkFolders& f) {
            // Here the planted link is a folder in the middle of the path, and the last name,
            // target.sys, is a plain file. A check of the last name alone would miss it.
            f.link(f.victim(), f.folder("second") / "folder", PLANTER);
            f.link("../second/folder/target.sys", f.folder("shared") / "KOQEL.SYS", f.runner);
        } },
    { "DanglingAndPlanted", false, "shared",
        [](LinkFolders& f) { f.link(f.victim() / "made.sys", f.folder("shared") / "KOQEL.SYS", PLANTER); } },
};

using LinkParameters = std::tuple<LinkCase, Runner, Program>;

class TableLinkTest : public ::testing::TestWithParam<LinkParameters> { };

std::string case_name(const ::testing::TestParamInfo<LinkParameters>& info)
{
    // Gives names such as PlantedByAnotherUser_Root_Qelset. GoogleTest needs them unique and made
    // of letters, digits and underscores.
    const auto& [c, runner, program] = info.param;
    return std::string(c.name) + "_" + name_of(runner) + "_" + name_of(program);
}

TEST_P(TableLinkTest, OnlyLinksOfTrustedOwnersAreFollowedInStickyFolders)
{
    // Comes before LinkFolders is built, since giving files to other users needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make links of other users and to run as another user";
    const auto& [c, runner, program] = GetParam();
    if (runner == Runner::Nobody)
        if (const std::string why = cannot_run_as(NOBODY); !why.empty())
            GTEST_SKIP() << why;
    const uid_t runner_id = runner == Runner::Root ? 0 : NOBODY;
    LinkFolders f(runner_id);
    c.plant(f);
    const fs::path link = f.folder(c.run_folder) / "KOQEL.SYS";

    // Listed after planting, so the link is among the expected names.
    std::vector<std::pair<fs::path, std::vector<std::string>>> folders_before;
    for (const char* name : { "shared", "second", "open", "victim" })
        folders_before.emplace_back(f.folder(name), entries(f.folder(name)));
    const Seen link_before = seen(link);
    const Seen target_before = seen(f.target());

    RunOptions options;
    options.folder = f.folder(c.run_folder);
    if (runner == Runner::Nobody)
        options.user = NOBODY;
    if (program == Program::QelBuild) {
        options.program = QEL_PROGRAM;
        // The relative name is resolved in the run folder, so both programs meet the same link.
        options.arguments = { "build", "-o", "KOQEL.SYS" };
    }
    const RunResult run = run_program(options);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    // qelset exits with 0 even when it refuses the link, so only its message tells the outcome.
    // qel build tells it by exit code 2 and an error naming the file and the link.
    if (program == Program::Qelset) {
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, console_bytes(c.followed ? SUCCESS : FAILURE));
    } else {
        EXPECT_EQ(run.exit_code, c.followed ? 0 : 2) << run.errors;
        if (!c.followed) {
            EXPECT_NE(run.errors.find("KOQEL.SYS"), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find("link"), std::string::npos) << run.errors;
        }
    }

    // A run that replaced the link with a plain file would fail here, even if that file held the
    // right table.
    EXPECT_EQ(seen(link), link_before) << "the link itself stays as it was";
    // A followed link changes the target's bytes alone: the runner still owns it and its bits stay
    // 0640.
    Seen target_expected = target_before;
    if (c.followed)
        target_expected.content = example_table();
    EXPECT_EQ(seen(f.target()), target_expected) << "the target's bytes, owner and bits";
    // Catches a staged file left behind and, in the dangling case, a made.sys created in victim/,
    // which the look at target.sys cannot show.
    for (const auto& [folder, names] : folders_before)
        EXPECT_EQ(entries(folder), names) << "nothing made or left in " << folder;
}

// Seven link cases, two runners and two programs make 28 tests.
INSTANTIATE_TEST_SUITE_P(Cases, TableLinkTest,
    ::testing::Combine(::testing::ValuesIn(link_cases), ::testing::Values(Runner::Root, Runner::Nobody),
        ::testing::Values(Program::Qelset, Program::QelBuild)),
    case_name);

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

} // namespace
} // namespace qel::test
