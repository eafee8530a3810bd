// check and build against the compiler itself: the same verdict and the same bytes on the corpus,
// on the example cut at every length, and on files made to fail or warn.
#include "qel/commands.h"
#include "support/expected_output.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_check_memory.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

namespace qel::tool::test {
namespace {

using namespace qel::test;

struct NamedSettings {
    std::string name;
    std::string bytes;
};

std::vector<NamedSettings> corpus()
{
    std::vector<NamedSettings> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_folder())) {
        if (entry.path().extension() == ".DAT")
            files.push_back({ entry.path().filename().string(), read_bytes(entry.path()) });
    }
    const std::string example = example_settings();
    files.push_back({ "example", example });
    // Cut at every line end and a few bytes around it: each cut either still holds every line
    // the compiler needs or fails.
    for (std::size_t at = example.find("\r\n"); at != std::string::npos; at = example.find("\r\n", at + 1)) {
        for (std::size_t length : { at, at + 1, at + 2 })
            files.push_back({ "example cut at " + std::to_string(length), example.substr(0, length) });
    }
    std::vector<std::string> lines = numbered_lines();
    files.push_back({ "valid", crlf_lines(lines) });
    lines[2] = "300";
    lines[10] = "";
    lines.insert(lines.begin() + 7, "12");
    files.push_back({ "warnings", crlf_lines(lines) });
    lines[1] = std::string(253, '-');
    files.push_back({ "253-character marker", crlf_lines(lines) });
    lines[1] = std::string(254, '-');
    files.push_back({ "254-character marker", crlf_lines(lines) });
    return files;
}

TEST(Agreement, CheckAndBuildGiveTheCompilersVerdictAndTable)
{
    ScratchFolder scratch;
    int compiled = 0;
    int failed = 0;
    for (const NamedSettings& file : corpus()) {
        const std::optional<std::string> expected = table_from_qelset(file.bytes);
        const SettingsCheck check = check_settings(file.name, file.bytes);
        Report errors = check.diagnostics;
        std::erase_if(errors, [](const Diagnostic& diagnostic) { return diagnostic.severity != Severity::Error; });
        ASSERT_EQ(check.table.has_value(), expected.has_value()) << file.name;
        EXPECT_EQ(errors.size(), expected ? 0u : 1u) << file.name;

        const std::filesystem::path settings = scratch.path() / "in.DAT";
        const std::filesystem::path table = scratch.path() / "out.SYS";
        write_bytes(settings, file.bytes);
        std::filesystem::remove(table);
        BuildOptions options { settings.string(), table.string(), {} };
        CollectingSink report;
        const ExitStatus status = run_build(options, report);
        if (expected) {
            ++compiled;
            EXPECT_EQ(status, ExitStatus::Done) << file.name;
            EXPECT_EQ(read_bytes(table), *expected) << file.name;
        } else {
            ++failed;
            EXPECT_EQ(status, ExitStatus::Failed) << file.name;
            EXPECT_FALSE(std::filesystem::exists(table)) << file.name;
        }
    }
    EXPECT_GT(compiled, 3);
    EXPECT_GT(failed, 10);
}

} // namespace
} // namespace qel::tool::test
