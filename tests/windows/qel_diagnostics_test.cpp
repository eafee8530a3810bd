// qel.exe's diagnostics as editors and CI viewers on Windows read them: SARIF artifact URIs for
// Windows names (relative with '/', drives, \\?\ and UNC forms, UTF-8 percent-encoded), a UTF-16
// settings file named as such, the reason a read-only table is not replaced, and a quiet end when
// the reader of the output goes away.
#include "windows/windows_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel::windows::test {

namespace {

const fs::path QEL = built_program(QEL_PROGRAM);

using nlohmann::json;

std::string utf8_of(const std::wstring& wide)
{
    const int bytes = ::WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

// The artifact of the first result or, for a file that cannot be read, of the run's notification.
json artifact_of(const json& run)
{
    const json& results = run.at("results");
    const json& location = results.empty()
        ? run.at("invocations").at(0).at("toolExecutionNotifications").at(0).at("locations").at(0)
        : results.at(0).at("locations").at(0);
    return location.at("physicalLocation").at("artifactLocation");
}

struct NameCase {
    std::wstring name; // as given on the command line
    std::string uri;
    bool relative; // resolved against the folder qel ran in
};

TEST(QelWindowsSarif, WindowsNamesBecomeFileUrisOrRelativeReferences)
{
    const ScratchFolder scratch;
    fs::create_directory(scratch / "sub");
    const std::string not_settings = "no sections here\r\n";
    write_bytes(scratch / "sub" / "A b.DAT", not_settings);
    write_bytes(scratch.path() / L"\u0416.DAT", not_settings);
    const std::wstring folder = scratch.path().wstring(); // C:\...\qel-test-N-N: letters, digits, '-'
    std::string forward = utf8_of(folder);
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const std::string base = "file:///" + forward + "/";
    const NameCase cases[] = {
        { L"sub\\A b.DAT", "sub/A%20b.DAT", true },
        { L"sub/A b.DAT", "sub/A%20b.DAT", true },
        { L"\u0416.DAT", "%D0%96.DAT", true },
        { folder + L"\\sub\\A b.DAT", base + "sub/A%20b.DAT", false },
        { L"\\\\?\\" + folder + L"\\sub\\A b.DAT", base + "sub/A%20b.DAT", false },
        { folder.substr(2) + L"\\sub\\A b.DAT", base + "sub/A%20b.DAT", false }, // rooted on the drive
        { L"\\\\srv\\share\\Q.DAT", "file://srv/share/Q.DAT", false },
        { L"\\\\?\\UNC\\srv\\share\\Q.DAT", "file://srv/share/Q.DAT", false },
    };
    for (const NameCase& each : cases) {
        const std::string shown = utf8_of(each.name);
        const RunResult run = run_program(QEL, scratch.path(), { L"check", L"--format=sarif", each.name });
        ASSERT_FALSE(run.hung) << shown;
        const json log = json::parse(run.output, nullptr, false);
        ASSERT_FALSE(log.is_discarded()) << shown << "\n" << run.output << run.errors;
        const json& sarif_run = log.at("runs").at(0);
        const json artifact = artifact_of(sarif_run);
        EXPECT_EQ(artifact.at("uri"), each.uri) << shown;
        EXPECT_EQ(artifact.contains("uriBaseId"), each.relative) << shown;
        EXPECT_EQ(sarif_run.at("originalUriBaseIds").at("CWD").at("uri"), base) << shown;
    }
}

TEST(QelWindowsMessages, SayWhatTheFileIs)
{
    const ScratchFolder scratch;
    write_bytes(scratch / "QELSET.DAT", qel::test::example_settings());
    // As Notepad saves "Unicode" text and PowerShell 5.1's > writes it.
    write_bytes(scratch / "UTF16.DAT",
        std::string("\xFF\xFE-\0"
                    "1\0\r\0\n\0",
            10));
    write_bytes(scratch / "RO.SYS", "the old table");
    set_read_only(scratch / "RO.SYS", true);
    struct Case {
        std::vector<std::wstring> arguments;
        DWORD exit_code;
        const char* words;
    };
    const Case cases[] = {
        { { L"check", L"UTF16.DAT" }, 1,
            "UTF16.DAT:1:1: error: this file is UTF-16; save it as ANSI/ASCII text [utf-16]" },
        { { L"build", L"-o", L"RO.SYS" }, 2, "RO.SYS: error: cannot be created: it is read-only\n" },
    };
    for (const Case& each : cases) {
        const RunResult run = run_program(QEL, scratch.path(), each.arguments);
        EXPECT_EQ(run.exit_code, each.exit_code) << each.words << "\n" << run.errors;
        EXPECT_NE(run.errors.find(each.words), std::string::npos) << run.errors;
    }
    EXPECT_EQ(read_bytes(scratch / "RO.SYS"), "the old table");
}

// qel.exe with its standard output a pipe whose reader is gone, as after "| head -c 10" or a pager
// that is quit: its exit code and standard error.
RunResult run_to_a_closed_reader(const fs::path& folder, const std::vector<std::wstring>& arguments)
{
    Child qel(QEL, folder, arguments, Start::Held);
    qel.close_output();
    qel.resume();
    return qel.finish();
}

// As SIGPIPE ends it on Linux: quietly, with the status a shell gives that ending.
TEST(QelWindowsMessages, AReaderThatClosesEarlyEndsQelQuietly)
{
    const ScratchFolder scratch;
    std::string trailing = qel::test::example_settings();
    for (int line = 0; line < 20000; ++line)
        trailing += "7\r\n";
    write_bytes(scratch / "BIG.DAT", trailing);
    for (const std::vector<std::wstring>& arguments :
        std::vector<std::vector<std::wstring>> { { L"check", L"--format=json", L"BIG.DAT" }, { L"--help" } }) {
        const RunResult run = run_to_a_closed_reader(scratch.path(), arguments);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exit_code, 141u) << run.errors;
        EXPECT_EQ(run.errors, "");
    }
}

} // namespace

} // namespace qel::windows::test
