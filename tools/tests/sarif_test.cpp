// The SARIF log as viewers read it: artifact URIs on both hosts' naming rules, columns counted as
// the run declares, line ends, problems of the run as notifications, and every log passing the
// SARIF SDK's own validator where it is installed.
#include "qel/artifact_uri.h"
#include "qel/utf8.h"
#include "qel_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel::tool::test {
namespace {

namespace fs = std::filesystem;

using namespace qel::test;

using nlohmann::json;

struct UriCase {
    const char* name;
    PathStyle style;
    const char* uri;
    bool relative;
};

TEST(ArtifactUri, AbsoluteNamesAreFileUrisAndOthersRelativeReferences)
{
    const UriCase cases[] = {
        { "/abs/dir/BAD.DAT", PathStyle::Posix, "file:///abs/dir/BAD.DAT", false },
        { "//srv/x/BAD.DAT", PathStyle::Posix, "file:///srv/x/BAD.DAT", false }, // no host on Linux
        { "/", PathStyle::Posix, "file:///", false },
        { "sub/A b.DAT", PathStyle::Posix, "sub/A%20b.DAT", true },
        { "a:b.DAT", PathStyle::Posix, "a%3Ab.DAT", true }, // not a scheme
        { "Gr\xC3\xB6\xC3\x9F"
          "e.DAT",
            PathStyle::Posix, "Gr%C3%B6%C3%9Fe.DAT", true },
        { "sub\\A b.DAT", PathStyle::Posix, "sub%5CA%20b.DAT", true }, // a byte of a Linux name
        { "sub\\A b.DAT", PathStyle::Windows, "sub/A%20b.DAT", true },
        { "..\\x\\Q.DAT", PathStyle::Windows, "../x/Q.DAT", true },
        { "C:\\Users\\A b\\Q.DAT", PathStyle::Windows, "file:///C:/Users/A%20b/Q.DAT", false },
        { "d:/q/Q.DAT", PathStyle::Windows, "file:///d:/q/Q.DAT", false },
        { "\\\\?\\C:\\q\\Q.DAT", PathStyle::Windows, "file:///C:/q/Q.DAT", false },
        { "\\\\?\\UNC\\srv\\share\\Q.DAT", PathStyle::Windows, "file://srv/share/Q.DAT", false },
        { "\\\\srv\\share\\\xD0\x96.DAT", PathStyle::Windows, "file://srv/share/%D0%96.DAT", false },
        { "//srv/share/Q.DAT", PathStyle::Windows, "file://srv/share/Q.DAT", false },
    };
    for (const UriCase& each : cases) {
        const ArtifactUri artifact = artifact_uri(each.name, each.style);
        EXPECT_EQ(artifact.uri, each.uri) << each.name;
        EXPECT_EQ(artifact.relative, each.relative) << each.name;
    }
    EXPECT_EQ(folder_uri("/tmp/a b", PathStyle::Posix), "file:///tmp/a%20b/");
    EXPECT_EQ(folder_uri("C:\\", PathStyle::Windows), "file:///C:/");
    // Only the host completes a name rooted on the current drive or relative to a drive's folder.
    for (const char* partial : { "\\q\\Q.DAT", "/q/Q.DAT", "C:Q.DAT", "C:" })
        EXPECT_TRUE(needs_full_name(partial, PathStyle::Windows)) << partial;
    for (const char* whole : { "C:\\Q.DAT", "\\\\srv\\s\\Q.DAT", "Q.DAT", "\\\\?\\C:\\Q.DAT" })
        EXPECT_FALSE(needs_full_name(whole, PathStyle::Windows)) << whole;
    EXPECT_FALSE(needs_full_name("/q/Q.DAT", PathStyle::Posix));
}

TEST(CharacterColumn, CountsCodePointsOnlyWhereTheLineIsUtf8BeyondAscii)
{
    struct Case {
        const char* line;
        int byte_column;
        int characters; // 0: the byte column stands
    };
    // In the second row two letters fill bytes 1 to 4, so byte 5, the CR, is character 3. In the
    // last row one letter fills bytes 1 and 2, and columns past the end go on one by one: byte 3
    // is column 2, byte 4 is column 3.
    const Case cases[] = {
        { "  12", 3, 0 },                  // ASCII
        { "\xC3\xA4\xC3\xA4\r300", 5, 3 }, // two-byte letters
        { "\xE2\x88\x92"
          "1 x",
            4, 2 },                     // a minus sign of three bytes
        { "\xF0\x9F\x98\x80 1", 6, 3 }, // four bytes, above the BMP
        { "\x84\x84\r1", 3, 0 },        // single-byte text: every byte a character
        { "\xC0\xAF 1", 4, 0 },         // an overlong form is no UTF-8
        { "\xED\xA0\x80 1", 5, 0 },     // nor is a surrogate
        { "\xC3\xA4", 4, 3 },           // past the end, a byte a column
    };
    for (const Case& each : cases)
        EXPECT_EQ(character_column(each.line, each.byte_column), each.characters) << each.line;
    EXPECT_TRUE(is_valid_utf8("Gr\xC3\xB6\xC3\x9F"
                              "e"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80")); // above U+10FFFF
}

class SarifLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no negative number in it the file has no marker, which gives exactly one result.
        // The tests that take results[0] or count the results rely on that.
        write_bytes(scratch.path() / "BAD.DAT", crlf_lines({ "no sections here", "1" }));
        // A stray CR after two letters of two bytes each: byte column 5, character column 3.
        write_bytes(scratch.path() / "UTF8.DAT", crlf_lines({ "\xC3\xA4\xC3\xA4\r300", "-1" }));
        // 0x84 cannot begin a UTF-8 character, so this line counts as single-byte text: its CR is
        // byte 3 and also character 3.
        write_bytes(scratch.path() / "CP437.DAT", crlf_lines({ "\x84\x84\r300", "-1" }));
        // The space has to appear as %20 in URIs. The folder is also passed as an input itself, as
        // something that exists but cannot be read as a file.
        fs::create_directory(scratch.path() / "sub dir");
        write_bytes(scratch.path() / "sub dir" / "B.DAT", crlf_lines({ "no sections here" }));
    }

    // A wrong exit status is recorded and the test goes on, while output that is not JSON makes
    // parse throw, which fails the test. The callers expect 1 for findings in files that could be
    // read and 2 once an input could not be.
    json log(const std::vector<std::string>& arguments, int status, const std::string& input = "/dev/null")
    {
        const RunResult run = run_qel(scratch.path(), arguments, input);
        EXPECT_EQ(run.exit_code, status) << run.errors;
        return json::parse(run.output);
    }

    ScratchFolder scratch;
};

TEST_F(SarifLog, ArtifactLocationsResolveToTheFilesChecked)
{
    // canonical resolves symbolic links on the way to the temporary folder, so the expected URIs
    // use the real path. They are joined without escaping, which holds only while that path has no
    // character a URI must encode.
    const std::string folder = fs::canonical(scratch.path()).string();
    struct Case {
        std::string name;
        std::string uri;
        bool relative;
    };
    // The last name begins with two slashes, which must count as one here, so its URI equals that
    // of the row before.
    const Case cases[] = {
        { "BAD.DAT", "BAD.DAT", true },
        { "sub dir/B.DAT", "sub%20dir/B.DAT", true },
        { folder + "/BAD.DAT", "file://" + folder + "/BAD.DAT", false },
        { "/" + folder + "/BAD.DAT", "file://" + folder + "/BAD.DAT", false },
    };
    for (const Case& each : cases) {
        // This copies the run out of the log, which is a temporary gone at the end of the
        // statement; a reference here would dangle.
        const json run = log({ "check", "--format=sarif", each.name }, 1)["runs"][0];
        const json& artifact = run["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
        EXPECT_EQ(artifact.at("uri"), each.uri) << each.name;
        EXPECT_EQ(artifact.contains("uriBaseId"), each.relative) << each.name;
        if (each.relative) {
            const json& base = run.at("originalUriBaseIds").at(artifact.at("uriBaseId").get<std::string>());
            EXPECT_EQ(base.at("uri"), "file://" + folder + "/");
        }
    }
    // The input has the bytes of BAD.DAT, so there is again one result to look at. piped keeps the
    // whole log alive because artifact below is a reference into it.
    const json piped = log({ "check", "--format=sarif", "-" }, 1, (scratch.path() / "BAD.DAT").string());
    const json& artifact = piped["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_FALSE(artifact.contains("uri")) << "standard input has no URI: " << artifact.dump();
}

TEST_F(SarifLog, AnUnreadableInputIsANotificationOfTheRunNotAResult)
{
    // BAD.DAT comes last to show that two unreadable inputs do not stop the run. Its finding alone
    // would give status 1; the unreadable inputs raise it to 2.
    const json run = log({ "check", "--format=sarif", "MISSING.DAT", "sub dir", "BAD.DAT" }, 2)["runs"][0];
    for (const json& result : run.at("results"))
        EXPECT_TRUE(result.contains("ruleId")) << result.dump();
    ASSERT_EQ(run.at("results").size(), 1u);
    const json& invocation = run.at("invocations").at(0);
    EXPECT_EQ(invocation.at("executionSuccessful"), false);
    const json& notifications = invocation.at("toolExecutionNotifications");
    ASSERT_EQ(notifications.size(), 2u) << invocation.dump();
    // Notifications keep the order of the command line, and their URIs are escaped as those of
    // results are.
    const char* uris[] = { "MISSING.DAT", "sub%20dir" };
    for (std::size_t at = 0; at < 2; ++at) {
        EXPECT_EQ(notifications[at].at("level"), "error");
        EXPECT_NE(
            notifications[at].at("message").at("text").get<std::string>().find("cannot read"), std::string::npos);
        EXPECT_EQ(notifications[at]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], uris[at]);
    }
}

TEST_F(SarifLog, LinesEndOnlyAtCrLfAndColumnsCountWhatTheRunDeclares)
{
    const json run = log({ "check", "--format=sarif", "UTF8.DAT", "CP437.DAT" }, 1)["runs"][0];
    // A viewer that also ended lines at a lone LF would number the lines after a stray one
    // differently from the check, which keeps such a line whole.
    EXPECT_EQ(run.at("newlineSequences"), json::array({ "\r\n" }));
    EXPECT_EQ(run.at("columnKind"), "unicodeCodePoints");
    EXPECT_TRUE(run.at("tool").at("driver").at("informationUri").is_string());
    std::map<std::string, int> stray_columns;
    for (const json& result : run.at("results")) {
        if (result.at("ruleId") == "stray-line-end")
            stray_columns[result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]]
                = result["locations"][0]["physicalLocation"]["region"]["startColumn"];
    }
    EXPECT_EQ(stray_columns, (std::map<std::string, int> { { "CP437.DAT", 3 }, { "UTF8.DAT", 3 } }));
    // The text form counts bytes, as vim's quickfix and GCC's byte columns do.
    const RunResult text = run_qel(scratch.path(), { "check", "UTF8.DAT", "CP437.DAT" });
    // Text diagnostics are on standard error, the SARIF log on standard output. UTF8.DAT tells the
    // two ways of counting apart, with 5 here and 3 in the log; CP437.DAT has 3 in both.
    EXPECT_NE(text.errors.find("UTF8.DAT:1:5: warning: this CR"), std::string::npos) << text.errors;
    EXPECT_NE(text.errors.find("CP437.DAT:1:3: warning: this CR"), std::string::npos) << text.errors;
}

// Where the SARIF SDK's validator (npm's @microsoft/sarif-multitool) is installed: the program
// its package names for this system, or an empty text.
std::string sarif_validator()
{
    // Double quotes let the shell run npm before node sees the text. With node, npm or the package
    // absent, nothing reaches standard output, since the complaints are discarded.
    std::FILE* found = ::popen("node -p \"require('$(npm root -g 2>/dev/null)/@microsoft/sarif-multitool')\" "
                               "2>/dev/null",
        "r");
    if (!found)
        return "";
    char path[4096] = "";
    const bool read = std::fgets(path, sizeof path, found) != nullptr;
    ::pclose(found);
    std::string program = read ? path : "";
    // fgets keeps the line end that node prints, and with it the name would match no file.
    while (!program.empty() && program.back() == '\n')
        program.pop_back();
    return !program.empty() && fs::exists(program) ? program : "";
}

TEST_F(SarifLog, EveryCasePassesTheSdkValidator)
{
    const std::string validator = sarif_validator();
    if (validator.empty())
        GTEST_SKIP() << "the SARIF SDK's validator is not installed (scripts/deps checks installs it from npm, "
                        "where npm can be reached)";
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end. The literal is split after \0 so that the digit 1 is not taken into the
    // octal escape.
    write_bytes(scratch.path() / "UTF16.DAT",
        std::string("\xFF\xFE-\0"
                    "1\0\r\0\n\0",
            10));
    write_bytes(scratch.path() / "GOOD.DAT", example_settings());
    const std::string folder = fs::canonical(scratch.path()).string();
    // Each row gives a log of a different shape: findings under relative names, findings under
    // absolute names, notifications without results, an empty result list, and a result without a
    // URI.
    const std::vector<std::vector<std::string>> cases = {
        { "BAD.DAT", "UTF8.DAT", "CP437.DAT", "UTF16.DAT" },
        { folder + "/BAD.DAT", "/" + folder + "/sub dir/B.DAT" },
        { "MISSING.DAT", "sub dir" },
        { "GOOD.DAT" },
        { "-" },
    };
    std::string logs;
    for (std::size_t at = 0; at < cases.size(); ++at) {
        std::vector<std::string> arguments = { "check", "--format=sarif" };
        arguments.insert(arguments.end(), cases[at].begin(), cases[at].end());
        const RunResult run = run_qel(scratch.path(), arguments, (scratch.path() / "BAD.DAT").string());
        const fs::path file = scratch.path() / ("case" + std::to_string(at) + ".sarif");
        write_bytes(file, run.output);
        logs += " '" + file.string() + "'";
    }
    const fs::path report = scratch.path() / "validator.json";
    // Its runtime needs no ICU in invariant mode, which a bare CI machine may lack.
    const std::string command = "DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 '" + validator
        + "' validate --level 'Error;Warning' -o '" + report.string() + "'" + logs + " >/dev/null 2>&1";
    // The quotes round Error;Warning keep the shell from ending the command at the semicolon.
    // ASSERT stops the test before a report that may not exist is read.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const json findings = json::parse(read_bytes(report));
    EXPECT_EQ(findings.at("runs").at(0).at("results"), json::array()) << findings["runs"][0]["results"].dump(1);
}

} // namespace
} // namespace qel::tool::test
