// The settings reader on the host's files, where the lines the read-ahead holds are judged a
// block at a time: the same values, the same ending and the same position as line by line.
#include "platform/posix/host_files.h"
#include "settings/number.h"
#include "settings/settings_reader.h"
#include "support/expected_output.h"
#include "support/forwarding_files.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel {
namespace {

// Passes every call on but lends no held bytes, so that the reader reads line by line; counts the
// lines lent.
class LineByLineFiles final : public test::ForwardingFiles {
public:
    LineByLineFiles(FileServices& inner, bool lends_held)
        : ForwardingFiles(inner)
        , lends_held_(lends_held)
    {
    }

    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override
    {
        ++lent_lines;
        return inner_.lend_line(handle, buffer, count);
    }
    int lend_held(int handle, int count, const std::uint8_t*& block) override
    {
        return lends_held_ ? inner_.lend_held(handle, count, block) : -1;
    }

    int lent_lines = 0;

private:
    bool lends_held_;
};

struct Reading {
    std::vector<int> values;
    int sections_read = 0;
    bool failed = false;
    std::int32_t position = 0; // where the reading left the file
    int lent_lines = 0;
};

Reading read_on_host(const std::string& path, bool lends_held)
{
    PosixFiles host;
    LineByLineFiles files(host, lends_held);
    SettingsReader reader { files, files.OPEN_FILE(path, READ_ONLY) };
    EXPECT_GE(reader.SETTINGS_HANDLE, 0);
    ParameterSet lists {};
    Reading reading;
    for (auto* read_section : { READ_SECTION1, READ_SECTION2, READ_SECTION3 }) {
        if (read_section(reader, lists) == SectionRead::MarkerNotFound)
            break;
        ++reading.sections_read;
    }
    reading.failed = reader.READ_FAILED != FALSE_FLAG;
    reading.values.assign(lists.SECTION1, lists.SECTION1 + SECTION1_LENGTH);
    reading.values.insert(reading.values.end(), lists.SECTION2, lists.SECTION2 + SECTION2_LENGTH);
    reading.values.insert(reading.values.end(), lists.SECTION3, lists.SECTION3 + SECTION3_LENGTH);
    reading.position = files.SEEK_FILE(reader.SETTINGS_HANDLE, 0, FROM_CURRENT);
    reading.lent_lines = files.lent_lines;
    files.CLOSE_FILE(reader.SETTINGS_HANDLE);
    return reading;
}

// Runs of lines that a marker search skips, of every kind and at every length, numbers among them, with lines that
// can or cannot be read among them; sections in between, so that a block pass also ends at a
// marker and reads on after one. Longer than the read-ahead's buffer, so that blocks meet refills.
std::string generated_settings(unsigned seed)
{
    static const std::string forms[] = { "", " ", "        ", "comment", "  text and more", "#", "Z9", "*-1", "7",
        "0", "-1", "-1", "FFH", "FOO", "12\nmore", "a\rb", std::string(253, 'x'), std::string(254, 'x'),
        std::string(252, ' '), std::string(253, ' '), "\xB5", "-", ".", "40000", "65536", "-0", "12 text", "1.5",
        "  +3", "7FFFH", "8000H" };
    std::string text;
    unsigned state = seed + 1;
    while (text.size() < 300000) {
        state = state * 1103515245u + 12345u;
        const std::string& form = forms[(state >> 16) % std::size(forms)];
        const unsigned repeat = 1 + (state >> 8) % (form.size() > 200 ? 2 : 400);
        for (unsigned k = 0; k < repeat; ++k)
            text += form + ((state >> 4) % 997 == 0 ? "\n" : "\r\n");
    }
    if (seed % 2 == 0)
        text += test::crlf_lines(test::numbered_lines());
    return text;
}

TEST(BlockPass, ReadsAsLineByLineOnTheCorpusAndGeneratedFiles)
{
    test::ScratchFolder scratch;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(test::corpus_folder())) {
        if (entry.path().extension() == ".DAT")
            files.emplace_back(entry.path().filename().string(), test::read_bytes(entry.path()));
    }
    for (unsigned seed = 0; seed < 24; ++seed)
        files.emplace_back("generated " + std::to_string(seed), generated_settings(seed));
    int compiled = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = (scratch.path() / "QELSET.DAT").string();
        test::write_bytes(path, bytes);
        const Reading by_blocks = read_on_host(path, true);
        const Reading by_lines = read_on_host(path, false);
        EXPECT_EQ(by_blocks.values, by_lines.values);
        EXPECT_EQ(by_blocks.sections_read, by_lines.sections_read);
        EXPECT_EQ(by_blocks.failed, by_lines.failed);
        EXPECT_EQ(by_blocks.position, by_lines.position);
        compiled += by_lines.sections_read == 3 && !by_lines.failed ? 1 : 0;
    }
    EXPECT_GT(compiled, 8);
}

// Empty, blank, comment and number lines before a marker cost no host call each.
TEST(BlockPass, PassesSkippedLinesWithoutALendEach)
{
    test::ScratchFolder scratch;
    const std::string path = (scratch.path() / "QELSET.DAT").string();
    for (const std::string quiet : { "", "        ", "a comment line", "12345" }) {
        SCOPED_TRACE("\"" + quiet + "\"");
        std::string text;
        for (int k = 0; k < 20000; ++k)
            text += quiet + "\r\n";
        test::write_bytes(path, text + test::crlf_lines(test::numbered_lines()));
        const Reading reading = read_on_host(path, true);
        EXPECT_EQ(reading.sections_read, 3);
        EXPECT_LT(reading.lent_lines, 2000);
    }
}

// A file shorter than a window, as most settings files are, and the values of every section are
// judged where the host holds them too: a line lent each, the example's run took 134 user
// instructions a line in the reader. The comments between the values are passed with them.
TEST(BlockPass, ReadsAShortFileAndItsValuesWithoutALendALine)
{
    test::ScratchFolder scratch;
    const std::string path = (scratch.path() / "QELSET.DAT").string();
    for (const bool comments_between : { false, true }) {
        SCOPED_TRACE(comments_between ? "comments between the values" : "values alone");
        std::vector<std::string> lines = test::numbered_lines();
        if (comments_between) {
            for (std::size_t k = lines.size(); k-- > 2;)
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(k), "a comment");
        }
        const std::string text = test::crlf_lines(lines);
        test::write_bytes(path, text);
        const Reading by_blocks = read_on_host(path, true);
        const Reading by_lines = read_on_host(path, false);
        EXPECT_EQ(by_blocks.values, by_lines.values);
        EXPECT_EQ(by_blocks.position, by_lines.position);
        EXPECT_EQ(by_blocks.sections_read, 3);
        EXPECT_LE(by_blocks.lent_lines, 1);
    }
}

} // namespace
} // namespace qel
