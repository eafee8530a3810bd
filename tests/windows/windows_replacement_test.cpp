// qelset.exe and qel.exe replacing KOQEL.SYS as a Windows user meets it: many runs in one folder
// at once, the staged files killed runs leave, tables with other names or reached by a link, the
// device names qel writes to and names beyond ASCII.
#include "windows/windows_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace qel::windows::test {

namespace {

const fs::path QELSET = built_program(QELSET_PROGRAM);
const fs::path QEL = built_program(QEL_PROGRAM);
const fs::path PROBE = built_program(WINDOWS_PROBE_PROGRAM);
const std::string OLD_TABLE = "the old table";

using Names = std::vector<std::string>;

void example(const ScratchFolder& folder) { write_bytes(folder / "QELSET.DAT", qel::test::example_settings()); }

TEST(RunsAtOnce, EveryRunInOneFolderReplacesTheTable)
{
    // A move over the table fails for a moment while another run's move is in flight; each run
    // must still end with the new table, as on Linux. Three rounds, each of 23 runs.
    ScratchFolder folder;
    example(folder);
    const std::string success = console_bytes(qel::test::SUCCESS);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<Child>> qelsets, qels;
        for (int run = 0; run < 20; ++run)
            qelsets.push_back(
                std::make_unique<Child>(QELSET, folder.path(), std::vector<std::wstring> {}, Start::Held));
        for (int run = 0; run < 3; ++run)
            qels.push_back(std::make_unique<Child>(QEL, folder.path(),
                std::vector<std::wstring> { L"build", L"QELSET.DAT", L"-o", L"KOQEL.SYS" }, Start::Held));
        for (auto* group : { &qelsets, &qels })
            for (auto& child : *group)
                child->resume();
        int failed = 0;
        for (auto& child : qelsets) {
            const RunResult run = child->finish();
            failed += run.output != success || run.hung;
        }
        for (auto& child : qels) {
            const RunResult run = child->finish();
            failed += run.exit_code != 0 || run.hung;
            EXPECT_EQ(run.errors, "") << "round " << round;
        }
        EXPECT_EQ(failed, 0) << "round " << round << ": runs of 23 that failed";
        EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" })) << "round " << round;
        EXPECT_TRUE(read_bytes(folder / "KOQEL.SYS") == qel::test::example_table()) << "round " << round;
    }
}

// A run killed as End task kills it, while its staged table is beside the old one.
struct Leftover {
    const char* name;
    const wchar_t* killed_probe; // the probe's mode that stops once the staged table is written
    fs::path next_program;
    std::vector<std::wstring> next_arguments;
};

const Leftover LEFTOVERS[] = {
    { "ByQelset", L"pause-at-write", QELSET, {} },
    { "ByQelBuild", L"tool-break", QEL, { L"build", L"QELSET.DAT", L"-o", L"KOQEL.SYS" } },
};

// Named by its case, in the test list and in failures.
void PrintTo(const Leftover& value, std::ostream* out) { *out << value.name; }

struct LeftoverTest : ::testing::TestWithParam<Leftover> { };

TEST_P(LeftoverTest, IsRemovedByTheNextRunInTheFolder)
{
    ScratchFolder folder;
    example(folder);
    write_bytes(folder / "KOQEL.SYS", OLD_TABLE);
    {
        Child killed(PROBE, folder.path(), { GetParam().killed_probe });
        ASSERT_TRUE(killed.wait_for_error_text("paused"));
        killed.end_now();
    }
    ASSERT_EQ(entries(folder.path()).size(), 3u) << "the killed run's staged table";
    const RunResult run = run_program(GetParam().next_program, folder.path(), GetParam().next_arguments);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" }));
    EXPECT_TRUE(read_bytes(folder / "KOQEL.SYS") == qel::test::example_table());
}

INSTANTIATE_TEST_SUITE_P(Runs, LeftoverTest, ::testing::ValuesIn(LEFTOVERS),
    [](const ::testing::TestParamInfo<Leftover>& info) { return std::string(info.param.name); });

TEST(Leftover, ALiveRunsStagedTableIsLeftAlone)
{
    ScratchFolder folder;
    example(folder);
    write_bytes(folder / "KOQEL.SYS", OLD_TABLE);
    Child live(PROBE, folder.path(), { L"pause-at-write" });
    ASSERT_TRUE(live.wait_for_error_text("paused"));
    const Names with_staged = entries(folder.path());
    ASSERT_EQ(with_staged.size(), 3u);
    EXPECT_EQ(run_program(QELSET, folder.path()).output, console_bytes(qel::test::SUCCESS));
    EXPECT_EQ(entries(folder.path()), with_staged) << "the live run's staged table is still there";
    ASSERT_TRUE(live.send_event(CTRL_C_EVENT));
    live.finish();
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" }));
}

// How each program is run to replace KOQEL.SYS in a folder with the example settings.
struct Replacer {
    const char* name;
    fs::path program;
    std::vector<std::wstring> arguments;
};

const Replacer REPLACERS[] = {
    { "Qelset", QELSET, {} },
    { "QelBuild", QEL, { L"build", L"QELSET.DAT", L"-o", L"KOQEL.SYS" } },
};

// Named by its case, in the test list and in failures.
void PrintTo(const Replacer& value, std::ostream* out) { *out << value.name; }

struct LinkTest : ::testing::TestWithParam<Replacer> {
    ScratchFolder folder;
    void replace()
    {
        const RunResult run = run_program(GetParam().program, folder.path(), GetParam().arguments);
        EXPECT_EQ(run.exit_code, 0u);
        EXPECT_EQ(run.errors, "");
    }
};

TEST_P(LinkTest, AHardLinkedTableGetsTheNewTableUnderEveryName)
{
    example(folder);
    write_bytes(folder / "KOQEL.SYS", OLD_TABLE);
    ASSERT_TRUE(::CreateHardLinkW((folder / "OTHER.SYS").c_str(), (folder / "KOQEL.SYS").c_str(), nullptr));
    replace();
    for (const char* name : { "KOQEL.SYS", "OTHER.SYS" })
        EXPECT_TRUE(read_bytes(folder / name) == qel::test::example_table()) << name;
    EXPECT_EQ(link_count(folder / "KOQEL.SYS"), 2u);
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "OTHER.SYS", "QELSET.DAT" }));
}

TEST_P(LinkTest, AReadOnlyHardLinkedTableIsLeftAsItWas)
{
    example(folder);
    write_bytes(folder / "KOQEL.SYS", OLD_TABLE);
    ASSERT_TRUE(::CreateHardLinkW((folder / "OTHER.SYS").c_str(), (folder / "KOQEL.SYS").c_str(), nullptr));
    set_read_only(folder / "KOQEL.SYS", true);
    run_program(GetParam().program, folder.path(), GetParam().arguments);
    set_read_only(folder / "KOQEL.SYS", false);
    for (const char* name : { "KOQEL.SYS", "OTHER.SYS" })
        EXPECT_EQ(read_bytes(folder / name), OLD_TABLE) << name;
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "OTHER.SYS", "QELSET.DAT" }));
}

TEST_P(LinkTest, ASymbolicLinkStaysALinkAndItsTargetGetsTheNewTable)
{
    // Wine 8 makes no link of its own; one made by the Linux side is a link to Windows as well.
    example(folder);
    write_bytes(folder / "TARGET.SYS", OLD_TABLE);
    const HostSymlink link(folder.path(), "TARGET.SYS", "KOQEL.SYS");
    ASSERT_TRUE(link.made);
    replace();
    EXPECT_TRUE(read_bytes(folder / "TARGET.SYS") == qel::test::example_table());
    EXPECT_EQ(final_path(folder / "KOQEL.SYS").filename(), "TARGET.SYS") << "KOQEL.SYS still leads to it";
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT", "TARGET.SYS" }));
}

INSTANTIATE_TEST_SUITE_P(Programs, LinkTest, ::testing::ValuesIn(REPLACERS),
    [](const ::testing::TestParamInfo<Replacer>& info) { return std::string(info.param.name); });

// A link, named KOQEL.SYS or a folder on the way to it, in a folder that others may write to or
// not: anyone who may add a name there may have planted the link.
struct Planted {
    const char* name;
    bool shared; // everyone may add names to the folder the link is in
    bool folder; // the link is a folder on the way, else KOQEL.SYS itself
};

const Planted PLANTED[] = {
    { "TableLinkInASharedFolder", true, false },
    { "FolderLinkInASharedFolder", true, true },
    { "FolderLinkInAFolderOfTheRunners", false, true },
};

// Named by its case, in the test list and in failures.
void PrintTo(const Planted& value, std::ostream* out) { *out << value.name; }

struct PlantedLinkTest : ::testing::TestWithParam<Planted> { };

TEST_P(PlantedLinkTest, IsFollowedOnlyWhereNoOtherMayAddNames)
{
    ScratchFolder folder;
    example(folder);
    fs::create_directory(folder / "LINKS");
    fs::create_directory(folder / "REAL");
    write_bytes(folder / "REAL" / "KOQEL.SYS", OLD_TABLE);
    if (GetParam().shared) {
        ASSERT_TRUE(let_everyone_add_to(folder / "LINKS"));
    }
    const bool folder_link = GetParam().folder;
    const HostSymlink link(
        folder / "LINKS", folder_link ? "../REAL" : "../REAL/KOQEL.SYS", folder_link ? "D" : "KOQEL.SYS");
    ASSERT_TRUE(link.made);
    const std::wstring output = folder_link ? L"LINKS\\D\\KOQEL.SYS" : L"LINKS\\KOQEL.SYS";
    const RunResult run = run_program(QEL, folder.path(), { L"build", L"QELSET.DAT", L"-o", output });
    if (GetParam().shared) {
        EXPECT_EQ(run.exit_code, 2u);
        EXPECT_NE(run.errors.find("leads through a link in a folder others may write to; it is not followed"),
            std::string::npos)
            << run.errors;
        EXPECT_EQ(read_bytes(folder / "REAL" / "KOQEL.SYS"), OLD_TABLE);
    } else {
        EXPECT_EQ(run.exit_code, 0u) << run.errors;
        EXPECT_TRUE(read_bytes(folder / "REAL" / "KOQEL.SYS") == qel::test::example_table());
    }
    EXPECT_EQ(entries(folder / "REAL"), Names { "KOQEL.SYS" });
}

TEST(PlantedLink, QelsetInASharedFolderLeavesTheLinkAndItsTarget)
{
    ScratchFolder folder;
    example(folder);
    write_bytes(folder / "TARGET.SYS", OLD_TABLE);
    ASSERT_TRUE(let_everyone_add_to(folder.path()));
    const HostSymlink link(folder.path(), "TARGET.SYS", "KOQEL.SYS");
    ASSERT_TRUE(link.made);
    EXPECT_EQ(run_program(QELSET, folder.path()).output, console_bytes(qel::test::FAILURE));
    EXPECT_EQ(read_bytes(folder / "TARGET.SYS"), OLD_TABLE);
    EXPECT_EQ(final_path(folder / "KOQEL.SYS").filename(), "TARGET.SYS");
}

TEST(PlantedLink, AShortNameOfAFolderInASharedFolderIsNoLink)
{
    // The short name a DOS user may type leads to the folder of the long name, as a link would.
    ScratchFolder folder;
    ASSERT_TRUE(let_everyone_add_to(folder.path()));
    const fs::path long_name = folder / "Folder Of A Long Name";
    fs::create_directory(long_name);
    write_bytes(long_name / "QELSET.DAT", qel::test::example_settings());
    wchar_t short_name[1024];
    const DWORD units = ::GetShortPathNameW(long_name.c_str(), short_name, 1024);
    ASSERT_TRUE(units > 0 && units < 1024);
    ASSERT_NE(fs::path(short_name).filename(), long_name.filename()) << "no short name here";
    EXPECT_EQ(run_program(QELSET, short_name).output, console_bytes(qel::test::SUCCESS));
    EXPECT_TRUE(read_bytes(long_name / "KOQEL.SYS") == qel::test::example_table());
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkTest, ::testing::ValuesIn(PLANTED),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

TEST(Devices, QelWritesToADeviceNameDirectly)
{
    ScratchFolder folder;
    example(folder);
    write_bytes(folder / "KOQEL.SYS", qel::test::example_table());
    for (const std::vector<std::wstring>& arguments : std::vector<std::vector<std::wstring>> {
             { L"build", L"QELSET.DAT", L"-o", L"NUL" },
             { L"build", L"QELSET.DAT", L"-o", L"nul" },
             { L"build", L"QELSET.DAT", L"-o", L"Nul.txt" },
             { L"build", L"QELSET.DAT", L"-o", L".\\NUL" },
             { L"dump", L"KOQEL.SYS", L"-o", L"NUL" },
         }) {
        const RunResult run = run_program(QEL, folder.path(), arguments);
        EXPECT_EQ(run.exit_code, 0u) << arguments[0] << L" -o " << arguments.back();
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" }));
    }
}

TEST(Names, AreMeasuredInUtf16Units)
{
    // 151 Cyrillic letters and separators are 151 UTF-16 units, 298 bytes of UTF-8.
    ScratchFolder folder;
    example(folder);
    const std::wstring letters(60, L'\x0416');
    const std::wstring within = letters + L"\\" + letters + L"\\" + std::wstring(29, L'\x0416');
    fs::create_directories(folder.path() / letters / letters);
    RunResult run = run_program(QEL, folder.path(), { L"build", L"QELSET.DAT", L"-o", within });
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(read_bytes(folder.path() / within) == qel::test::example_table());
    const std::wstring beyond = letters + L"\\" + letters + L"\\" + std::wstring(134, L'\x0416');
    run = run_program(QEL, folder.path(), { L"build", L"QELSET.DAT", L"-o", beyond });
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_NE(run.errors.find("(at most 255 UTF-16 units, no leading blank)"), std::string::npos) << run.errors;
}

} // namespace

} // namespace qel::windows::test
