// qelset.exe on real files under the system: the bytes on standard output, the exit code, the
// table and what is left in the folder, for each ending; breaks by console events at the moments
// that matter; and the refusal of the working storage.
#include "windows/windows_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace qel::windows::test {

namespace {

const fs::path QELSET = built_program(QELSET_PROGRAM);
const fs::path PROBE = built_program(WINDOWS_PROBE_PROGRAM);

const std::string BANNER = console_bytes(); // all a run that a break ends after its banner prints
const std::string OLD_TABLE = "the old table";

using Names = std::vector<std::string>;

struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> arrange;
    std::string_view message;
    std::function<void(const ScratchFolder&)> check_table; // what KOQEL.SYS is afterwards
};

void example(const ScratchFolder& folder) { write_bytes(folder / "QELSET.DAT", qel::test::example_settings()); }

void old_table(const ScratchFolder& folder) { write_bytes(folder / "KOQEL.SYS", OLD_TABLE); }

void table_is(const ScratchFolder& folder, const std::string& bytes)
{
    ASSERT_TRUE(fs::is_regular_file(folder / "KOQEL.SYS"));
    EXPECT_TRUE(read_bytes(folder / "KOQEL.SYS") == bytes);
}

void no_table(const ScratchFolder& folder) { EXPECT_FALSE(fs::exists(folder / "KOQEL.SYS")); }

const Case CASES[] = {
    { "Example", example, qel::test::SUCCESS, [](auto& f) { table_is(f, qel::test::example_table()); } },
    { "ExampleOverAnOldTable",
        [](auto& f) {
            example(f);
            old_table(f);
        },
        qel::test::SUCCESS, [](auto& f) { table_is(f, qel::test::example_table()); } },
    { "CtrlZIsData", // a 1Ah byte in a comment line ends neither the line nor the file
        [](auto& f) { write_bytes(f / "QELSET.DAT", "\x1A comment\r\n" + qel::test::example_settings()); },
        qel::test::SUCCESS, [](auto& f) { table_is(f, qel::test::example_table()); } },
    { "NoSettings", [](auto&) {}, qel::test::NOT_FOUND, no_table },
    { "SettingsFolder", [](auto& f) { fs::create_directory(f / "QELSET.DAT"); }, qel::test::NOT_FOUND, no_table },
    { "ReadOnlySettings",
        [](auto& f) {
            example(f);
            set_read_only(f / "QELSET.DAT", true);
        },
        qel::test::SUCCESS, [](auto& f) { table_is(f, qel::test::example_table()); } },
    { "EmptySettings", [](auto& f) { write_bytes(f / "QELSET.DAT", ""); }, qel::test::FAILURE, no_table },
    { "LineFeedsOnly", // the line ends are CR LF; a file of LF lines has no line the reader takes
        [](auto& f) {
            std::string settings = qel::test::example_settings();
            std::erase(settings, '\r');
            write_bytes(f / "QELSET.DAT", settings);
            old_table(f);
        },
        qel::test::FAILURE, [](auto& f) { table_is(f, OLD_TABLE); } },
    { "ReadOnlyTable",
        [](auto& f) {
            example(f);
            old_table(f);
            set_read_only(f / "KOQEL.SYS", true);
        },
        qel::test::FAILURE, [](auto& f) { table_is(f, OLD_TABLE); } },
    { "TableFolder",
        [](auto& f) {
            example(f);
            fs::create_directory(f / "KOQEL.SYS");
        },
        qel::test::FAILURE, [](auto& f) { EXPECT_TRUE(fs::is_directory(f / "KOQEL.SYS")); } },
};

struct EndingTest : ::testing::TestWithParam<Case> { };

TEST_P(EndingTest, PrintsItsMessageAndLeavesTheFolderAsSaid)
{
    ScratchFolder folder;
    GetParam().arrange(folder);
    Names expected_names = entries(folder.path());
    if (GetParam().message == qel::test::SUCCESS && !fs::exists(folder / "KOQEL.SYS"))
        expected_names = { "KOQEL.SYS", "QELSET.DAT" };
    const RunResult run = run_program(QELSET, folder.path());
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.output, console_bytes(GetParam().message));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(entries(folder.path()), expected_names);
    GetParam().check_table(folder);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest, ::testing::ValuesIn(CASES),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Table, HeldOpenByAnotherProgramIsLeftAsItWas)
{
    ScratchFolder folder;
    example(folder);
    old_table(folder);
    Child holder(PROBE, folder.path(), { L"hold", L"KOQEL.SYS" });
    ASSERT_TRUE(holder.wait_for_error_text("held"));
    const RunResult run = run_program(QELSET, folder.path());
    holder.end_now();
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.output, console_bytes(qel::test::FAILURE));
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" }));
    table_is(folder, OLD_TABLE);
}

TEST(Start, ARefusedWorkingStorageEndsWithItsMessageAndCode8)
{
    ScratchFolder folder;
    example(folder);
    const RunResult run = run_program(PROBE, folder.path(), { L"refuse-storage" });
    EXPECT_EQ(run.exit_code, 8u);
    EXPECT_EQ(run.output, "\r\nNot enough RAM\r\n");
    EXPECT_EQ(entries(folder.path()), Names { "QELSET.DAT" });
}

// A break by each of the two events, at the two moments where it matters.
struct Break {
    const char* name;
    DWORD event;
    const wchar_t* pause;
};

const Break BREAKS[] = {
    { "CtrlCOnceOpen", CTRL_C_EVENT, L"pause-at-open" },
    { "CtrlBreakOnceOpen", CTRL_BREAK_EVENT, L"pause-at-open" },
    { "CtrlCWhileStaged", CTRL_C_EVENT, L"pause-at-write" },
    { "CtrlBreakWhileStaged", CTRL_BREAK_EVENT, L"pause-at-write" },
};

struct BreakTest : ::testing::TestWithParam<Break> { };

TEST_P(BreakTest, EndsWithCode0AndNoFurtherOutputAndNoStagedFile)
{
    ScratchFolder folder;
    example(folder);
    old_table(folder);
    Child child(PROBE, folder.path(), { GetParam().pause });
    ASSERT_TRUE(child.wait_for_error_text("paused"));
    if (std::wstring(GetParam().pause) == L"pause-at-write") {
        EXPECT_EQ(entries(folder.path()).size(), 3u) << "the staged table beside the old one";
    }
    ASSERT_TRUE(child.send_event(GetParam().event));
    const RunResult run = child.finish();
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.output, BANNER);
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" }));
    table_is(folder, OLD_TABLE);
}

INSTANTIATE_TEST_SUITE_P(Events, BreakTest, ::testing::ValuesIn(BREAKS),
    [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

TEST(Break, StopsTheMainThreadBeforeAnythingIsGivenBack)
{
    // The probe's main thread writes a dot a millisecond; its ending writes "|" and waits.
    ScratchFolder folder;
    example(folder);
    Child child(PROBE, folder.path(), { L"busy-at-open" });
    ASSERT_TRUE(child.wait_for_output_text(BANNER + "..."));
    ASSERT_TRUE(child.send_event(CTRL_C_EVENT));
    const RunResult run = child.finish();
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_NE(run.output.find('|'), std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.find('|')), "|") << "the main thread went on after the break";
}

TEST(Break, DuringTheCompanionsReplacementLeavesTheOldTableAndNoStagedFile)
{
    ScratchFolder folder;
    old_table(folder);
    Child child(PROBE, folder.path(), { L"tool-break" });
    ASSERT_TRUE(child.wait_for_error_text("paused"));
    EXPECT_EQ(entries(folder.path()).size(), 2u) << "the staged table beside the old one";
    ASSERT_TRUE(child.send_event(CTRL_C_EVENT));
    const RunResult run = child.finish();
    EXPECT_EQ(run.exit_code, 0xC000013Au) << "as Windows ends a program by Ctrl-C";
    EXPECT_EQ(entries(folder.path()), Names { "KOQEL.SYS" });
    table_is(folder, OLD_TABLE);
}

TEST(Break, TheConsoleClosingEndsAsWindowsEndsAProgramAndLeavesNoStagedFile)
{
    ScratchFolder folder;
    example(folder);
    old_table(folder);
    Child child(PROBE, folder.path(), { L"pause-at-write" });
    ASSERT_TRUE(child.wait_for_error_text("paused"));
    ASSERT_TRUE(child.send_event(CTRL_CLOSE_EVENT));
    const RunResult run = child.finish();
    EXPECT_EQ(run.exit_code, 0xC000013Au);
    EXPECT_EQ(run.output, BANNER);
    EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" }));
}

TEST(Break, AtAnyMomentOfALongRunLeavesOneTableOrTheOtherAndNothingAfterIt)
{
    // Four million lines of a number before the first section keep the program reading for a few
    // tenths of a second; a break after the banner meets it wherever it is. The main thread must
    // be stopped before anything is given back: a run that went on would print its result, or
    // fail its move once its staged table was gone.
    std::string settings;
    settings.reserve(12 * 1024 * 1024 + 4096);
    for (int line = 0; line < 4 * 1024 * 1024; ++line)
        settings += "1\r\n";
    settings += qel::test::example_settings();
    const std::string success = console_bytes(qel::test::SUCCESS);
    ScratchFolder folder;
    write_bytes(folder / "QELSET.DAT", settings);
    int ended_before_the_result = 0;
    for (int delay_ms : { 0, 3, 10, 30, 60, 100, 150, 250 }) {
        old_table(folder);
        Child child(QELSET, folder.path());
        ASSERT_TRUE(child.wait_for_output_text(BANNER));
        ::Sleep(static_cast<DWORD>(delay_ms));
        const bool sent = child.send_event(delay_ms % 20 ? CTRL_BREAK_EVENT : CTRL_C_EVENT);
        const RunResult run = child.finish();
        EXPECT_TRUE(sent || run.output == success) << delay_ms << " ms: only an ended program takes no event";
        EXPECT_EQ(run.exit_code, 0u) << delay_ms << " ms";
        EXPECT_EQ(success.substr(0, run.output.size()), run.output) << delay_ms << " ms";
        EXPECT_EQ(entries(folder.path()), (Names { "KOQEL.SYS", "QELSET.DAT" })) << delay_ms << " ms";
        const std::string table = read_bytes(folder / "KOQEL.SYS");
        EXPECT_TRUE(table == OLD_TABLE || table == qel::test::example_table()) << delay_ms << " ms";
        if (run.output == success) {
            EXPECT_TRUE(table == qel::test::example_table()) << delay_ms << " ms";
        } else {
            ++ended_before_the_result;
        }
    }
    EXPECT_GT(ended_before_the_result, 0) << "no break came before the run's end";
}

} // namespace

} // namespace qel::windows::test
