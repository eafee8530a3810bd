// check and build against the compiler itself: the same verdict and the same bytes on the corpus,
// on the example cut at every length, and on files made to fail or warn.
#include "control/messages.h"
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

// Files made of lines of every kind the checks tell apart, in a sequence drawn from the seed:
// markers and values enough that many compile, and lines that are quiet or only nearly so.
std::string generated_settings(unsigned seed)
{
    static const char* const forms[] = { "-1", "-1", "-1", "5", "300", "-7", "", "   ", "comment", " plain text",
        "FFH", "FOO", "12,", "+x", ".5", "\t12", "text\rmore", "12\nmore", "text \xB5",
        "\xE2\x88\x92"
        "1",
        "\xC2\xA0"
        "7",
        "1.5", "70000", "Z 12", "1H", "-1 marker", "~", "#12" };
    std::string text;
    unsigned state = seed * 2654435761u + 1;
    const unsigned lines = 40 + seed % 80;
    for (unsigned k = 0; k < lines; ++k) {
        state = state * 1103515245u + 12345u;
        text += forms[(state >> 16) % std::size(forms)];
        text += (state >> 8) % 61 == 0 ? "\n" : "\r\n";
    }
    return text;
}

// The checks told only of the lines that are not quiet say exactly what they say when told of
// every line, on the corpus and on generated files: in memory, where each line is lent on its own,
// and on the host, which passes the quiet lines a block at a time.
TEST(Agreement, SparingTheChecksTheQuietLinesChangesNoDiagnostic)
{
    std::vector<NamedSettings> files = corpus();
    for (unsigned seed = 0; seed < 400; ++seed)
        files.push_back({ "generated " + std::to_string(seed), generated_settings(seed) });
    std::string long_quiet_runs;
    for (unsigned seed = 0; long_quiet_runs.size() < 400000; ++seed)
        long_quiet_runs += std::string(seed % 300, seed % 3 == 0 ? ' ' : 'c') + "\r\n" + generated_settings(seed);
    files.push_back({ "long quiet runs", long_quiet_runs });
    ScratchFolder scratch;
    const auto on_host = [&](const NamedSettings& file) {
        const std::filesystem::path path = scratch.path() / "QELSET.DAT";
        write_bytes(path, file.bytes);
        HostFiles host;
        const int handle = host.OPEN_FILE(path.string(), READ_ONLY);
        CollectingSink sink;
        const CompiledSettings compiled = compile_settings(file.name, host, handle, sink);
        host.CLOSE_FILE(handle);
        return SettingsCheck { sink.report, compiled.table };
    };
    const auto shown = [](const Report& report) {
        std::vector<std::string> lines;
        for (const Diagnostic& d : report)
            lines.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ":"
                + std::to_string(static_cast<int>(d.severity)) + ":" + d.name + ":" + d.text);
        return lines;
    };
    std::size_t compiled = 0;
    std::size_t warned = 0;
    for (const NamedSettings& file : files) {
        const SettingsCheck every = check_settings(file.name, file.bytes, LinesHeard::Every);
        for (const SettingsCheck& spared : { check_settings(file.name, file.bytes), on_host(file) }) {
            EXPECT_EQ(shown(spared.diagnostics), shown(every.diagnostics)) << file.name;
            EXPECT_EQ(spared.table, every.table) << file.name;
        }
        compiled += every.table.has_value() ? 1 : 0;
        warned += every.diagnostics.size() > 1 ? 1 : 0;
    }
    EXPECT_GT(compiled, 20u);
    EXPECT_GT(warned, 100u);
}

} // namespace
} // namespace qel::tool::test
