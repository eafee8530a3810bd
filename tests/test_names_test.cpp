// The names this binary's tests are known by, as ctest reads them from the binary's own listing
// (a parameterised case's printed value becomes part of its name there): printable, and the same
// from one build to the next.
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// Google Test lists a value up to its first NUL: a text printed with one inside has lost its closing
// quote, and its name may be another case's.
bool quotes_closed(const std::string& line)
{
    const std::size_t value = line.find("# GetParam() = ");
    int quotes = 0;
    for (std::size_t at = value == std::string::npos ? line.size() : value; at < line.size(); ++at) {
        if (line[at] == '\\')
            ++at; // an escaped character, a quote among them
        else if (line[at] == '"')
            ++quotes;
    }
    return quotes % 2 == 0;
}

// A tab or a byte above 127 makes a name that a filter or a report cannot give; what Google Test
// prints of a value without a printer of its own is the object's bytes, padding included, which
// may change with every build.
bool printable_and_stable(const std::string& line)
{
    for (const char character : line) {
        if (character < ' ' || character > '~')
            return false;
    }
    return quotes_closed(line) && line.find("-byte object <") == std::string::npos;
}

TEST(TestNames, ArePrintableAndStable)
{
    RunOptions options;
    options.program = "/proc/self/exe"; // this binary, as the child sees it
    options.folder = fs::current_path();
    options.arguments = { "--gtest_list_tests" };
    const RunResult listing = run_program(options);
    ASSERT_TRUE(listing.exited_with(0)) << listing;

    std::istringstream lines(listing.output);
    std::vector<std::string> bad;
    int names = 0;
    for (std::string line; std::getline(lines, line); ++names) {
        if (!printable_and_stable(line))
            bad.push_back(testing::PrintToString(line));
    }
    EXPECT_GT(names, 2) << "the listing holds no more than this test";
    EXPECT_EQ(bad, std::vector<std::string> {});
}

} // namespace
} // namespace qel::test
