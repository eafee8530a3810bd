// The JSON and SARIF documents: each parses, has the shape compilers' JSON diagnostics have, and
// SARIF's required properties with the values its 2.1.0 schema allows.
#include "qel_run.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel::tool::test {
namespace {

namespace fs = std::filesystem;

using namespace qel::test;

using nlohmann::json;

// Runs qel with its JSON and SARIF formats and checks the parsed documents. The fixture's document
// function runs a command, checks its exit status and that standard error is empty, and hands the
// parsed result to the test. For SARIF, expect_valid_sarif checks the general shape of the log
// before a test looks at single results. The places and counts expected by the tests follow from
// the lines that SetUp changes.
std::string example() { return example_settings(); }

class QelDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_bytes(scratch.path() / "QELSET.DAT", example());
        std::vector<std::string> lines = numbered_lines();
        lines[2] = "300";
        lines[3] = "1.5";
        write_bytes(scratch.path() / "WARN DAT.DAT", crlf_lines(lines));
        write_bytes(scratch.path() / "BAD.DAT", crlf_lines({ "no sections here", "1" }));
    }

    // The program's standard output parsed; a document that does not parse fails the test.
    json document(const std::vector<std::string>& arguments, int status)
    {
        const RunResult run = run_qel(scratch.path(), arguments);
        // These are EXPECT checks because a fatal assertion needs a function that returns void.
        // Standard error must stay empty even when a file cannot be read, as that error belongs in
        // the document. Text that does not parse makes parse throw, which googletest reports as a
        // failure.
        EXPECT_EQ(run.exit_code, status) << run.errors;
        EXPECT_EQ(run.errors, "");
        return json::parse(run.output);
    }

    ScratchFolder scratch;
};

TEST_F(QelDocuments, CheckGivesAnArrayOfDiagnosticsAsCompilersDo)
{
    // Diagnostics follow the order of the arguments: two warnings, the error of BAD.DAT on the
    // line after its second, then the missing file, which brings status 2.
    const json diagnostics = document({ "check", "--format=json", "WARN DAT.DAT", "BAD.DAT", "MISSING.DAT" }, 2);
    ASSERT_TRUE(diagnostics.is_array());
    ASSERT_EQ(diagnostics.size(), 4u) << diagnostics.dump(1);
    struct Expected {
        const char* kind;
        const char* name;
        const char* option; // empty for an error
        unsigned line;      // 0: no location
        int column;
    };
    const Expected expected[] = {
        { "warning", "byte-range", "-Wbyte-range", 3, 1 },
        { "warning", "decimal-point", "-Wdecimal-point", 4, 1 },
        { "error", "no-marker", "", 3, 1 },
        { "error", "", "", 0, 0 },
    };
    for (std::size_t at = 0; at < diagnostics.size(); ++at) {
        const json& diagnostic = diagnostics[at];
        SCOPED_TRACE(diagnostic.dump());
        EXPECT_EQ(diagnostic.at("kind"), expected[at].kind);
        EXPECT_TRUE(diagnostic.at("message").is_string());
        EXPECT_EQ(diagnostic.at("name"), expected[at].name);
        // An error may lack the option key; value then gives the empty default, where at would
        // throw.
        EXPECT_EQ(diagnostic.value("option", ""), expected[at].option);
        const json& locations = diagnostic.at("locations");
        // Must hold before locations[0] is read, since the array of the unreadable file is empty.
        ASSERT_EQ(locations.size(), expected[at].line ? 1u : 0u);
        if (expected[at].line) {
            const json& caret = locations[0].at("caret");
            EXPECT_EQ(caret.at("file"), at < 2 ? "WARN DAT.DAT" : "BAD.DAT");
            EXPECT_EQ(caret.at("line"), expected[at].line);
            EXPECT_EQ(caret.at("column"), expected[at].column);
        }
    }
    // A run without diagnostics still prints a document, the empty array, so a reader has
    // something to parse.
    EXPECT_EQ(document({ "check", "--format=json" }, 0), json::array());
    EXPECT_EQ(document({ "check", "--format=json", "--strict", "WARN DAT.DAT" }, 1)[0].at("kind"), "error");
}

// The properties SARIF 2.1.0 requires of each object, and the values it allows.
void expect_valid_sarif(const json& log)
{
    EXPECT_EQ(log.at("version"), "2.1.0");
    EXPECT_TRUE(log.at("$schema").get<std::string>().find("sarif") != std::string::npos);
    // The fatal checks keep runs[0] below from being read when it is not there. They leave this
    // function but not the test that called it.
    ASSERT_TRUE(log.at("runs").is_array());
    ASSERT_EQ(log.at("runs").size(), 1u);
    const json& run = log["runs"][0];
    const json& driver = run.at("tool").at("driver");
    EXPECT_EQ(driver.at("name"), "qel");
    const json& rules = driver.at("rules");
    for (const json& rule : rules) {
        EXPECT_TRUE(rule.at("id").is_string());
        EXPECT_TRUE(rule.at("shortDescription").at("text").is_string());
    }
    for (const json& invocation : run.at("invocations"))
        EXPECT_TRUE(invocation.at("executionSuccessful").is_boolean());
    for (const json& result : run.at("results")) {
        SCOPED_TRACE(result.dump());
        EXPECT_TRUE(result.at("message").at("text").is_string());
        const std::string level = result.at("level");
        EXPECT_TRUE(level == "none" || level == "note" || level == "warning" || level == "error");
        // Where ruleIndex is present, it is a position in the driver's rules, and the rule found
        // there must have the id given as ruleId. An index past the end throws.
        if (result.contains("ruleIndex")) {
            EXPECT_EQ(rules.at(result["ruleIndex"].get<std::size_t>()).at("id"), result.at("ruleId"));
        }
        for (const json& location : result.at("locations")) {
            const json& physical = location.at("physicalLocation");
            const std::string uri = physical.at("artifactLocation").at("uri");
            EXPECT_EQ(uri.find(' '), std::string::npos) << "a URI reference has no blank";
            // A location may name a file without a region; where there is one, lines and columns
            // count from 1.
            if (physical.contains("region")) {
                EXPECT_GE(physical["region"].at("startLine").get<int>(), 1);
                EXPECT_GE(physical["region"].at("startColumn").get<int>(), 1);
            }
        }
    }
}

TEST_F(QelDocuments, CheckGivesSarifThatCodeScanningReads)
{
    const json log = document({ "check", "--format=sarif", "WARN DAT.DAT", "BAD.DAT" }, 1);
    expect_valid_sarif(log);
    const json& results = log["runs"][0]["results"];
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["ruleId"], "byte-range");
    EXPECT_EQ(results[0]["level"], "warning");
    EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "WARN%20DAT.DAT");
    EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["region"]["startLine"], 3);
    EXPECT_EQ(results[2]["ruleId"], "no-marker");
    EXPECT_EQ(results[2]["level"], "error");
    // An error in a settings file does not make the run itself a failure: status 1 goes with true
    // here, while the unreadable file below, with status 2, gives false.
    EXPECT_EQ(log["runs"][0]["invocations"][0]["executionSuccessful"], true);

    const json unreadable = document({ "check", "--format=sarif", "MISSING.DAT" }, 2);
    expect_valid_sarif(unreadable);
    EXPECT_EQ(unreadable["runs"][0]["invocations"][0]["executionSuccessful"], false);
    expect_valid_sarif(document({ "check", "--format=sarif" }, 0));
}

// JSON strings are Unicode: a name that is not UTF-8 keeps its bytes beside its text.
TEST_F(QelDocuments, ANameThatIsNotUtf8KeepsItsBytes)
{
    // The byte FF cannot occur in UTF-8. The escape ends at the dot, which is no hexadecimal
    // digit.
    const std::string name = "BAD\xFF.DAT";
    write_bytes(scratch.path() / name, crlf_lines({ "no sections here" }));
    const json diagnostic = document({ "check", "--format=json", name }, 1).at(0);
    // The name's eight raw bytes in Base64, from which the exact name can be recovered; the
    // readable name has U+FFFD in place of the FF byte.
    EXPECT_EQ(diagnostic.at("file_bytes"), "QkFE/y5EQVQ=");
    EXPECT_EQ(diagnostic.at("locations").at(0).at("caret").at("file_bytes"), "QkFE/y5EQVQ=");
    EXPECT_EQ(diagnostic.at("file"), "BAD\xEF\xBF\xBD.DAT");
    EXPECT_FALSE(document({ "check", "--format=json", "BAD.DAT" }, 1).at(0).contains("file_bytes"));
}

TEST_F(QelDocuments, DiffAndExplainGiveTheirResultAfterTheDiagnostics)
{
    write_bytes(scratch.path() / "B.DAT", crlf_lines(numbered_lines()));
    const json diff = document({ "diff", "--format=json", "QELSET.DAT", "B.DAT" }, 1);
    EXPECT_EQ(diff.at("diagnostics"), json::array());
    EXPECT_EQ(diff.at("same"), false);
    const json& first = diff.at("changes").at(0);
    EXPECT_EQ(first.at("section"), 1);
    EXPECT_EQ(first.at("index"), 0);
    EXPECT_EQ(first.at("old"), 19);
    EXPECT_EQ(first.at("new"), 1);
    EXPECT_EQ(first.at("old_location"), json({ { "file", "QELSET.DAT" }, { "line", 4 }, { "column", 1 } }));
    // Offset 31 is 10 * 3 + 1, so entry 10 byte 1. Bytes are decimal numbers in JSON: 19 here is
    // what the text output would print as 13.
    EXPECT_EQ(first.at("bytes").at(0),
        json({ { "offset", 31 }, { "entry", 10 }, { "byte", 1 }, { "old", 19 }, { "new", 1 } }));
    EXPECT_EQ(document({ "diff", "--format=json", "QELSET.DAT", "QELSET.DAT" }, 0).at("same"), true);
    // A comparison that fails still gives an object with its diagnostics, so the reason is found
    // in the same key.
    const json failed = document({ "diff", "--format=json", "QELSET.DAT", "BAD.DAT" }, 2);
    EXPECT_EQ(failed.at("diagnostics").at(0).at("name"), "no-marker");

    const json explain = document({ "explain", "--format=json", "WARN DAT.DAT" }, 0);
    EXPECT_EQ(explain.at("diagnostics").size(), 2u);
    ASSERT_EQ(explain.at("bytes").size(), 195u);
    // Offset 31 again, now fed by 300: value is the stored byte, 300 - 256 = 44, while setting
    // keeps the number as the file has it.
    const json& byte = explain["bytes"][31];
    EXPECT_EQ(byte.at("section"), 1);
    EXPECT_EQ(byte.at("index"), 0);
    EXPECT_EQ(byte.at("value"), 300 & 0xFF);
    EXPECT_EQ(byte.at("setting"), 300);
    EXPECT_EQ(byte.at("location"), json({ { "file", "WARN DAT.DAT" }, { "line", 3 }, { "column", 1 } }));
    // Offset 194 is 64 * 3 + 2, the last of the 195 bytes and part of the fixed entry.
    EXPECT_EQ(explain["bytes"][194].at("fixed"), true);
}

} // namespace
} // namespace qel::tool::test
