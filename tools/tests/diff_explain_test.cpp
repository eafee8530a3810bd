// qel diff and qel explain as a user runs them: tables of cases for what each prints and its
// exit status, and explain's places checked against the settings file itself.
#include "qel_run.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qel::tool::test {
namespace {

namespace fs = std::filesystem;

using namespace qel::test;

// Runs the qel program in a scratch folder and compares its exit status, standard output and
// standard error with what is expected. The fixture writes variants of one settings text and
// builds tables from two of them; the tests name those files in their arguments, so a change to a
// variant shifts the expected text of several cases. Two tests loop over tables of cases, while
// the last walks explain's whole output and checks it against the settings file and the built
// table.
std::string example() { return example_settings(); }

// The example with one line replaced (lines counted from 1).
std::string example_with(std::size_t line_number, const std::string& text)
{
    // getline splits at LF and leaves the CR on the line, so an unchanged line needs just its LF
    // back, while the replacement text needs a CR as well. A line number past the end replaces
    // nothing.
    std::istringstream in(example());
    std::string result;
    std::string line;
    for (std::size_t at = 1; std::getline(in, line); ++at)
        result += (at == line_number ? text + "\r" : line) + "\n";
    return result;
}

// The example with other comments: a note after every number, other text lines, one more line.
std::string example_recommented()
{
    std::istringstream in(example());
    std::string result = "A new first line\r\n";
    std::string line;
    while (std::getline(in, line)) {
        line.pop_back(); // the CR
        // A line with a digit keeps its beginning, so 64 becomes "64 noted" with the number in the
        // same column; a line without one, empty lines included, gets a leading semicolon.
        const bool text = line.empty() || line.find_first_of("0123456789") == std::string::npos;
        result += (text ? "; " + line : line + " noted") + "\r\n";
    }
    return result;
}

class QelCompare : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_bytes(scratch.path() / "QELSET.DAT", example());
        write_bytes(scratch.path() / "NOTES.DAT", example_recommented());
        // The two leading blanks are why the expected places read 5:3: the number starts in column
        // 3.
        write_bytes(scratch.path() / "B.DAT", example_with(5, "  37"));     // section 1 value 1
        write_bytes(scratch.path() / "HIGH.DAT", example_with(5, "  292")); // 36 + 256: the same byte
        write_bytes(scratch.path() / "C.DAT", example_with(32, "65"));      // section 3 value 0
        write_bytes(scratch.path() / "BAD.DAT", "no sections\r\n");
        // With no settings file named, build takes QELSET.DAT from the folder. A fatal failure
        // here makes googletest skip the test body, which needs these tables.
        ASSERT_EQ(qel({ "build", "-o", "KOQEL.SYS" }).exit_code, 0);
        ASSERT_EQ(qel({ "build", "B.DAT", "-o", "B.SYS" }).exit_code, 0);
        std::string odd = read_bytes(scratch.path() / "KOQEL.SYS");
        // An entry has three bytes, so offset 193 is 64 * 3 + 1: byte 1 of entry 64.
        odd[193] = 0x31; // the fixed last entry, which no compiler writes otherwise
        write_bytes(scratch.path() / "ODD.SYS", odd);
    }

    RunResult qel(const std::vector<std::string>& arguments, const std::string& input = "/dev/null")
    {
        return run_qel(scratch.path(), arguments, input);
    }

    ScratchFolder scratch;
};

struct DiffCase {
    std::vector<std::string> arguments;
    int status;
    std::string output; // exactly
    const char* errors; // a part of standard error; empty when nothing may be there
};

// Value 1 of section 1 goes into byte 1 of four entries. Bytes are printed in hexadecimal, so 36
// -> 37 shows as 24 -> 25.
const std::string B_CHANGES = "  entry 56 byte 1: 24 -> 25\n  entry 57 byte 1: 24 -> 25\n"
                              "  entry 58 byte 1: 24 -> 25\n  entry 59 byte 1: 24 -> 25\n";

TEST_F(QelCompare, DiffPrintsEachValueAndTheBytesItChanges)
{
    const DiffCase cases[] = {
        { { "diff", "QELSET.DAT", "QELSET.DAT" }, 0, "", "" },
        { { "diff", "QELSET.DAT", "NOTES.DAT" }, 0, "", "" },
        { { "diff", "QELSET.DAT", "HIGH.DAT" }, 0, "", "" },
        { { "diff", "KOQEL.SYS", "QELSET.DAT" }, 0, "", "" },
        { { "diff", "QELSET.DAT", "B.DAT" }, 1,
            "section 1 value 1: 36 -> 37 (old QELSET.DAT:5:3, new B.DAT:5:3)\n" + B_CHANGES, "" },
        { { "diff", "KOQEL.SYS", "B.SYS" }, 1, "section 1 value 1: 36 -> 37\n" + B_CHANGES, "" },
        { { "diff", "KOQEL.SYS", "B.DAT" }, 1, "section 1 value 1: 36 -> 37 (new B.DAT:5:3)\n" + B_CHANGES, "" },
        { { "diff", "--table", "B.SYS", "-" }, 1,
            "section 1 value 1: 37 -> 36\n"
                + std::string("  entry 56 byte 1: 25 -> 24\n  entry 57 byte 1: 25 -> 24\n")
                + "  entry 58 byte 1: 25 -> 24\n  entry 59 byte 1: 25 -> 24\n",
            "" },
        { { "diff", "QELSET.DAT", "C.DAT" }, 1,
            "section 3 value 0: 64 -> 65 (old QELSET.DAT:32:1, new C.DAT:32:1)\n"
            "  entry 10 byte 2: 40 -> 41\n  entry 11 byte 2: 40 -> 41\n  entry 14 byte 2: 40 -> 41\n",
            "" },
        { { "diff", "B.DAT", "C.DAT" }, 1,
            "section 1 value 1: 37 -> 36 (old B.DAT:5:3, new C.DAT:5:3)\n"
            "  entry 56 byte 1: 25 -> 24\n  entry 57 byte 1: 25 -> 24\n  entry 58 byte 1: 25 -> 24\n"
            "  entry 59 byte 1: 25 -> 24\n"
            "section 3 value 0: 64 -> 65 (old B.DAT:32:1, new C.DAT:32:1)\n"
            "  entry 10 byte 2: 40 -> 41\n  entry 11 byte 2: 40 -> 41\n  entry 14 byte 2: 40 -> 41\n",
            "" },
        { { "diff", "--table", "KOQEL.SYS", "ODD.SYS" }, 1, "fixed entry 64 byte 1: 30 -> 31\n", "" },
        { { "diff", "-q", "QELSET.DAT", "B.DAT" }, 1, "tables of QELSET.DAT and B.DAT differ\n", "" },
        { { "diff", "-q", "QELSET.DAT", "NOTES.DAT" }, 0, "", "" },
        { { "diff", "QELSET.DAT", "BAD.DAT" }, 2, "", "BAD.DAT:2:1: error: no marker" },
        { { "diff", "QELSET.DAT", "MISSING.DAT" }, 2, "", "MISSING.DAT: error: cannot read" },
        { { "diff", "--table", "QELSET.DAT", "KOQEL.SYS" }, 2, "", "QELSET.DAT: error: not a table: the file is" },
        { { "diff", "--settings", "KOQEL.SYS", "QELSET.DAT" }, 2, "", "KOQEL.SYS:" },
        { { "diff", "--table", "--settings", "A", "B" }, 2, "", "excludes" },
        { { "diff", "QELSET.DAT" }, 2, "", "NEW is required" },
    };
    // The case that names - gets the example's table here, so its change runs from 37 back to 36.
    const std::string stdin_table = (scratch.path() / "KOQEL.SYS").string();
    for (const DiffCase& diff : cases) {
        std::string command;
        for (const std::string& argument : diff.arguments)
            command += argument + " ";
        const RunResult run = qel(diff.arguments, stdin_table);
        EXPECT_EQ(run.exit_code, diff.status) << command << "\n" << run.errors;
        EXPECT_EQ(run.output, diff.output) << command;
        // An empty text asks for silence, not for a match: find succeeds on an empty string
        // whatever was printed, so without this branch an unexpected message would pass.
        if (*diff.errors == '\0')
            EXPECT_EQ(run.errors, "") << command;
        else
            EXPECT_NE(run.errors.find(diff.errors), std::string::npos) << command << "\n" << run.errors;
    }
}

struct ExplainCase {
    std::vector<std::string> arguments;
    int status;
    std::string output; // exactly
    const char* errors;
};

TEST_F(QelCompare, ExplainNamesTheValueAndItsPlaceForEachByte)
{
    const ExplainCase cases[] = {
        { { "explain", "--entry", "0" }, 0,
            "QELSET.DAT:28:1: entry 0 byte 0 = 02 from section 2 value 18 (2)\n"
            "QELSET.DAT:8:1: entry 0 byte 1 = 00 from section 1 value 4 (0)\n"
            "QELSET.DAT:50:1: entry 0 byte 2 = 70 from section 3 value 18 (112)\n",
            "" },
        { { "explain", "B.DAT", "--entry", "56" }, 0,
            "B.DAT:11:1: entry 56 byte 0 = 00 from section 2 value 1 (0)\n"
            "B.DAT:5:3: entry 56 byte 1 = 25 from section 1 value 1 (37)\n"
            "B.DAT:33:1: entry 56 byte 2 = 10 from section 3 value 1 (16)\n",
            "" },
        { { "explain", "HIGH.DAT", "--entry=57" }, 0,
            "HIGH.DAT:11:1: entry 57 byte 0 = 00 from section 2 value 1 (0)\n"
            "HIGH.DAT:5:3: entry 57 byte 1 = 24 from section 1 value 1 (292, its low 8 bits)\n"
            "HIGH.DAT:33:1: entry 57 byte 2 = 10 from section 3 value 1 (16)\n",
            "HIGH.DAT:5:3: warning: value 292" },
        { { "explain", "--entry", "64" }, 0,
            "entry 64 byte 0 = 00 fixed: the same in every table\n"
            "entry 64 byte 1 = 30 fixed: the same in every table\n"
            "entry 64 byte 2 = 40 fixed: the same in every table\n",
            "" },
        { { "explain", "-", "--entry", "0" }, 0,
            "<stdin>:28:1: entry 0 byte 0 = 02 from section 2 value 18 (2)\n"
            "<stdin>:8:1: entry 0 byte 1 = 00 from section 1 value 4 (0)\n"
            "<stdin>:50:1: entry 0 byte 2 = 70 from section 3 value 18 (112)\n",
            "" },
        { { "explain", "BAD.DAT" }, 1, "", "BAD.DAT:2:1: error: no marker" },
        { { "explain", "HIGH.DAT", "--strict", "--entry", "0" }, 1, "", "HIGH.DAT:5:3: error: value 292" },
        { { "explain", "MISSING.DAT" }, 2, "", "MISSING.DAT: error: cannot read" },
        { { "explain", "--entry", "65" }, 2, "", "--entry" },
    };
    const std::string stdin_settings = (scratch.path() / "QELSET.DAT").string();
    for (const ExplainCase& explain : cases) {
        std::string command;
        for (const std::string& argument : explain.arguments)
            command += argument + " ";
        const RunResult run = qel(explain.arguments, stdin_settings);
        EXPECT_EQ(run.exit_code, explain.status) << command << "\n" << run.errors;
        EXPECT_EQ(run.output, explain.output) << command;
        if (*explain.errors == '\0')
            EXPECT_EQ(run.errors, "") << command;
        else
            EXPECT_NE(run.errors.find(explain.errors), std::string::npos) << command << "\n" << run.errors;
    }
}

// Every byte of the whole explanation: its FILE:LINE:COL holds, as the first token of that line,
// the value it names, and the byte is that value's low 8 bits, as the table built has it.
TEST_F(QelCompare, ExplainPointsAtTheTokenOfEveryByte)
{
    // Both files are held against the table built from QELSET.DAT, because the comments in
    // NOTES.DAT change places but not bytes.
    for (const char* settings : { "QELSET.DAT", "NOTES.DAT" }) {
        const RunResult run = qel({ "explain", settings });
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        std::vector<std::string> lines;
        std::istringstream file(read_bytes(scratch.path() / settings));
        for (std::string line; std::getline(file, line);)
            lines.push_back(line.substr(0, line.size() - 1));
        const std::string table = read_bytes(scratch.path() / "KOQEL.SYS");
        std::istringstream output(run.output);
        std::size_t offset = 0;
        // One output line stands for one byte, so the line's index is the table offset: index 31
        // must say entry 10 byte 1. The increment is in the loop header so that the continue below
        // still counts its line.
        for (std::string line; std::getline(output, line); ++offset) {
            SCOPED_TRACE(line);
            ASSERT_LT(offset, table.size());
            unsigned byte = 0;
            ASSERT_EQ(std::sscanf(line.substr(line.find(" = ") + 3).c_str(), "%2X", &byte), 1);
            EXPECT_EQ(byte, static_cast<unsigned char>(table[offset]));
            EXPECT_NE(
                line.find("entry " + std::to_string(offset / 3) + " byte " + std::to_string(offset % 3) + " "),
                std::string::npos);
            // The first 64 entries of 3 bytes come from settings; the lines of the fixed last
            // entry carry no place to look up.
            if (offset >= 192)
                continue;
            unsigned line_number = 0;
            unsigned column = 0;
            ASSERT_EQ(
                std::sscanf(line.c_str() + std::string(settings).size(), ":%u:%u:", &line_number, &column), 2);
            ASSERT_LE(line_number, lines.size());
            const std::string token = lines[line_number - 1].substr(column - 1);
            // The parentheses hold the bare value just while it fits in a byte; a larger one adds
            // words, as in "(292, its low 8 bits)".
            const std::string value = line.substr(line.rfind('(') + 1, line.rfind(')') - line.rfind('(') - 1);
            EXPECT_EQ(token.substr(0, token.find(' ')), value);
        }
        // Catches output that stops early, which the checks inside the loop cannot see.
        EXPECT_EQ(offset, table.size());
    }
}

} // namespace
} // namespace qel::tool::test
