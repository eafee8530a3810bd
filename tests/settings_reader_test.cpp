// The settings file's sections: which lines are markers, which are values, which are skipped, and
// where a file that cannot be read to the end of its third section is reported.
#include "settings/number.h"
#include "settings/settings_reader.h"
#include "support/expected_output.h"
#include "support/memory_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qel {
namespace {

using test::crlf_lines;
using test::distinct_settings;
using test::SettingsLines;

// An onlooker that writes down what it is told.
class RecordingObserver final : public SettingsObserver {
public:
    explicit RecordingObserver(bool hears_quiet = true)
        : hears_quiet_(hears_quiet)
    {
    }

    bool hears_quiet_lines() const override { return hears_quiet_; }

    std::vector<LineEvent> events;
    std::vector<std::string> texts; // the line texts and tokens, kept past the line buffer's life
    std::vector<std::string> tokens;
    std::vector<ReadStop> stops;
    std::vector<std::string> blocks;

    void line_read(const LineEvent& event) override
    {
        events.push_back(event);
        texts.emplace_back(event.text);
        tokens.emplace_back(event.token);
    }
    void reading_stopped(const ReadStop& stop) override
    {
        stops.push_back(stop);
        blocks.emplace_back(stop.block);
    }

private:
    bool hears_quiet_;
};

// Where reading ended: the three sections read without failure, a section reader whose marker
// search found the failure, or the test after the third section.
enum Reported { NOT_REPORTED = 0, BY_SECTION1 = 1, BY_SECTION2 = 2, BY_SECTION3 = 3, AFTER_SECTION3 = 4 };

struct Reading {
    int reported = NOT_REPORTED;
    std::vector<int> values; // the 47 list elements, the first section's first
    std::size_t read_calls = 0;
};

// Reads the three sections in order, as the job does, from a settings file in memory.
// With held_block, the host lends the blocks it holds, of that size, as a read-ahead does.
Reading read_settings(const std::string& text, SettingsObserver* observer = nullptr, std::size_t held_block = 0)
{
    MemoryFiles files;
    files.held_block = held_block;
    files.put("QELSET.DAT", text);
    SettingsReader reader { files, files.OPEN_FILE("QELSET.DAT", READ_ONLY), observer };
    ParameterSet lists {};
    Reading reading;
    int section = BY_SECTION1;
    for (auto* read_section : { READ_SECTION1, READ_SECTION2, READ_SECTION3 }) {
        if (read_section(reader, lists) == SectionRead::MarkerNotFound) {
            reading.reported = section;
            break;
        }
        ++section;
    }
    if (reading.reported == NOT_REPORTED && reader.READ_FAILED)
        reading.reported = AFTER_SECTION3;
    reading.values.assign(lists.SECTION1, lists.SECTION1 + SECTION1_LENGTH);
    reading.values.insert(reading.values.end(), lists.SECTION2, lists.SECTION2 + SECTION2_LENGTH);
    reading.values.insert(reading.values.end(), lists.SECTION3, lists.SECTION3 + SECTION3_LENGTH);
    reading.read_calls = files.read_calls;
    return reading;
}

// Offsets of each section's first element among the 47 values.
constexpr int FIRST = 0;
constexpr int SECOND = 5;
constexpr int THIRD = 26;

// The values of distinct_settings(): 1..5, 11..31, 41..61.
std::vector<int> distinct_values()
{
    const SettingsLines settings = distinct_settings();
    std::vector<int> values;
    for (const auto* section : { &settings.section1, &settings.section2, &settings.section3 })
        for (const std::string& line : *section)
            values.push_back(std::stoi(line));
    return values;
}

std::vector<int> distinct_values_with(std::initializer_list<std::pair<int, int>> changes)
{
    std::vector<int> values = distinct_values();
    for (const auto& [index, value] : changes)
        values[static_cast<std::size_t>(index)] = value;
    return values;
}

std::string distinct_file_with(const std::function<void(SettingsLines&)>& change)
{
    SettingsLines settings = distinct_settings();
    change(settings);
    return settings.text();
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, from.size(), from) == 0) {
            result += to;
            at += from.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

struct SectionCase {
    std::string name;
    std::string text;
    int reported;
    std::vector<int> values; // checked when nothing was reported
};

void PrintTo(const SectionCase& c, std::ostream* out) { *out << c.name; }

std::vector<SectionCase> section_cases()
{
    const std::string valid = distinct_settings().text();
    const std::vector<int> distinct = distinct_values();
    const std::string longest_comment(253, '#');
    const std::string too_long_comment(254, '#');

    std::vector<SectionCase> cases = {
        // Lines that are read and how.
        { "ShortestValidFile", valid, NOT_REPORTED, distinct },
        { "TextLinesAnywhere", distinct_file_with([](SettingsLines& s) {
             s.section1.insert(s.section1.begin() + 2, "first section, third value next");
             s.section2.insert(s.section2.begin(), "x");
             s.section3.push_back("end of settings");
         }),
            NOT_REPORTED, distinct },
        { "LeadingBlanksAndATrailingComment",
            distinct_file_with([](SettingsLines& s) { s.section1[0] = "   12 some text"; }), NOT_REPORTED,
            distinct_values_with({ { FIRST, 12 } }) },
        { "TabBeforeANumberMakesText",
            distinct_file_with([](SettingsLines& s) { s.section1.insert(s.section1.begin(), "\t7"); }),
            NOT_REPORTED, distinct },
        { "TabCommaOrSemicolonAfterANumberMakesText", distinct_file_with([](SettingsLines& s) {
             s.section2.insert(s.section2.begin() + 1, { "7\tseven", "7,", "7;", "1,000" });
         }),
            NOT_REPORTED, distinct },
        { "MalformedNumbersAreText", distinct_file_with([](SettingsLines& s) {
             s.section3.insert(s.section3.begin(), { "7fH", "7Fh", "1.2.3", "--1", "-", "12x" });
         }),
            NOT_REPORTED, distinct },
        { "EmptyAndBlankLinesAreTheValueZero", distinct_file_with([](SettingsLines& s) {
             s.section2[3] = "";
             s.section3[5] = "   ";
         }),
            NOT_REPORTED, distinct_values_with({ { SECOND + 3, 0 }, { THIRD + 5, 0 } }) },
        { "EmptyAndBlankLinesBeforeAMarkerAreSkipped", crlf_lines({ "", "   " }) + valid, NOT_REPORTED, distinct },
        { "NumbersAfterASectionAreSkipped", distinct_file_with([](SettingsLines& s) {
             s.section1.insert(s.section1.end(), { "99", "0", "", "32767" });
             s.section2.push_back("12345");
         }),
            NOT_REPORTED, distinct },
        { "NegativeNumbersAmongValuesAreValues", distinct_file_with([](SettingsLines& s) {
             s.section1[2] = "-1";
             s.section2[0] = "-32768";
             s.section3[20] = "-7";
         }),
            NOT_REPORTED, distinct_values_with({ { FIRST + 2, -1 }, { SECOND, -32768 }, { THIRD + 20, -7 } }) },
        { "ValuesKeepSixteenBits", distinct_file_with([](SettingsLines& s) {
             s.section3[0] = "70000";
             s.section3[1] = "65535";
             s.section3[2] = "FFH";
             s.section3[3] = "1.5";
             s.section3[4] = "-65535";
             s.section3[5] = "65537";
         }),
            NOT_REPORTED,
            distinct_values_with({ { THIRD, 4464 }, { THIRD + 1, -1 }, { THIRD + 2, 255 }, { THIRD + 3, 15 },
                { THIRD + 4, 1 }, { THIRD + 5, 1 } }) },
        { "LinesOfTheLongestLengthAreRead",
            crlf_lines({ longest_comment })
                + distinct_file_with([](SettingsLines& s) { s.section2[0] = "12 " + std::string(250, 'x'); }),
            NOT_REPORTED, distinct_values_with({ { SECOND, 12 } }) },
        { "NothingAfterTheLastValueIsRead",
            valid + crlf_lines({ "5", "-1", std::string(300, 'x'), "LF alone\n" }) + "no line end\x1A",
            NOT_REPORTED, distinct },

        // Files that cannot be read to the end of the third section.
        { "EmptyFile", "", BY_SECTION1, {} },
        { "OnlyText", crlf_lines({ "Table settings", "none yet" }), BY_SECTION1, {} },
        { "NoNegativeNumber", crlf_lines({ "1", "2", "3", "-65536", "32767" }), BY_SECTION1, {} },
        { "LineEndsOfLfAlone", replaced(valid, "\r\n", "\n"), BY_SECTION1, {} },
        { "LineEndsOfCrAlone", replaced(valid, "\r\n", "\r"), BY_SECTION1, {} },
        { "TooLongLineBeforeTheFirstMarker", crlf_lines({ too_long_comment }) + valid, BY_SECTION1, {} },
        { "CutAmongTheFirstSectionsValues", crlf_lines({ "-1", "1", "2" }), BY_SECTION2, {} },
        { "TooLongLineAmongTheSecondSectionsValues", distinct_file_with([&](SettingsLines& s) {
             s.section2.insert(s.section2.begin() + 3, too_long_comment);
         }),
            BY_SECTION3, {} },
        // The second marker is taken as the fifth value; the second section then opens at the third
        // marker, and no marker is left for the third.
        { "FirstSectionShortByOne", distinct_file_with([](SettingsLines& s) { s.section1.pop_back(); }),
            BY_SECTION3, {} },
        { "EndsBeforeTheLastValue", distinct_file_with([](SettingsLines& s) { s.section3.pop_back(); }),
            AFTER_SECTION3, {} },
        { "LastValueWithoutItsLineEnd", valid.substr(0, valid.size() - 2), AFTER_SECTION3, {} },
    };

    // A negative 16-bit value opens a section, however it is written.
    const char* const markers[][2] = { { "MinusOne", "-1" }, { "MinusSeven", "-7" }, { "Lowest", "-32768" },
        { "WrapsNegative", "32768" }, { "Hexadecimal", "FFFFH" }, { "WithAPoint", "-1." },
        { "WithAComment", "-99 section" }, { "AfterBlanks", "   -5" } };
    for (const auto& [name, line] : markers) {
        std::string text = valid;
        text.replace(0, 2, line); // the first marker
        cases.push_back({ std::string("Marker") + name, text, NOT_REPORTED, distinct });
    }
    // Any of these taken as a marker would shift every value of the file by one line.
    const char* const not_markers[][2] = { { "Highest", "32767" }, { "LowBitsZero", "-65536" },
        { "MinusZero", "-0" }, { "Zero", "0" }, { "WrapsPositive", "65537" }, { "LowerCaseHex", "FFFFh" } };
    for (const auto& [name, line] : not_markers)
        cases.push_back(
            { std::string("NotAMarker") + name, crlf_lines({ line }) + valid, NOT_REPORTED, distinct });
    return cases;
}

// Each case is read without an onlooker, the job's own path, and with one attached, the
// companion's: the lists and the report must be the same either way, and the onlooker must hear
// of every value stored and of the one stop.
class SectionTest : public ::testing::TestWithParam<std::tuple<SectionCase, bool>> { };

TEST_P(SectionTest, ReadsTheListsOrReportsWhereReadingFailed)
{
    const auto& [c, observed] = GetParam();
    RecordingObserver observer;
    const Reading reading = read_settings(c.text, observed ? &observer : nullptr);
    EXPECT_EQ(reading.reported, c.reported);
    if (c.reported == NOT_REPORTED) {
        EXPECT_EQ(reading.values, c.values);
    }
    if (!observed)
        return;
    std::vector<int> heard(reading.values.size(), 0);
    const int first_of_section[] = { 0, FIRST, SECOND, THIRD };
    for (const LineEvent& event : observer.events) {
        if (event.use == LineUse::Value)
            heard[static_cast<std::size_t>(first_of_section[event.section] + event.index)] = event.value;
    }
    EXPECT_EQ(heard, reading.values) << "the values the onlooker heard of are those stored";
    EXPECT_EQ(observer.stops.size(), c.reported == NOT_REPORTED ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Rules, SectionTest,
    ::testing::Combine(::testing::ValuesIn(section_cases()), ::testing::Bool()),
    [](const auto& info) { return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_Observed" : ""); });

// Every form a line can take reads as the same value, or as text, whether or not an observer
// looks on: the reader judges the usual lines in one pass when none does. Each form stands before
// the first marker and as every value, so it is judged in a marker search and among values.
const std::vector<std::string>& line_forms()
{
    static const std::vector<std::string> forms { "", " ", "0", "7", "  12", "12 ", "12 and text", "32767",
        "32768", "65535", "65536", "4294967295", "4294967296", "99999999999", "007", "1.5", "1..5", "12a", "+3",
        "-3", "+", "-", "--1", "1H", "FFH", "ffH", "H", "12H ", "A", "AH", "Bh", "BH x", "Each", "Hat", "HH",
        "text", "  text 12", "\t12", "12\tx", ".", "1,2", "-1-", "\xB5", "\r12", "12\r", "-1 first section",
        "-12 ", "  -7", "-0", "-1.5", "-12a", "-1\t", "- 1", "-32769", "-99999999999", "-1H", "123456", "1234567",
        "0000000", "99999999", "4\n5", "4\r5", "12\n" };
    return forms;
}

TEST(SettingsReader, ReadsEveryFormOfLineAlikeWithAndWithoutAnObserver)
{
    for (const std::string& form : line_forms()) {
        SCOPED_TRACE("\"" + form + "\"");
        std::vector<std::string> lines { form, "-1" };
        lines.insert(lines.end(), SECTION1_LENGTH, form);
        lines.emplace_back("-1");
        lines.insert(lines.end(), SECTION2_LENGTH, form);
        lines.emplace_back("-1");
        lines.insert(lines.end(), SECTION3_LENGTH, form);
        lines.emplace_back("3");
        const std::string text = crlf_lines(lines);
        RecordingObserver observer;
        const Reading observed = read_settings(text, &observer);
        const Reading unobserved = read_settings(text);
        EXPECT_EQ(unobserved.reported, observed.reported);
        EXPECT_EQ(unobserved.values, observed.values);
        EXPECT_EQ(unobserved.read_calls, observed.read_calls);
        const Conversion number = TEXT_TO_INTEGER(FIRST_TOKEN(form, ' '));
        if (number.ok && low_cell(number.value) >= 0 && observed.reported == NOT_REPORTED) {
            EXPECT_EQ(unobserved.values.front(), low_cell(number.value));
        }
    }
}

// The quiet lines as the observer's interface defines them, written out again from the event.
bool is_quiet(const LineEvent& event, const std::string& text, const std::string& token)
{
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    switch (event.use) {
    case LineUse::Text:
        return std::string_view("0123456789+-.").find(token.front()) == std::string_view::npos;
    case LineUse::SkippedNumber:
        return token.empty() || event.section == 1;
    default:
        return false;
    }
}

// An observer that hears no quiet lines is told of every other line exactly as one that hears
// all, with the same line numbers and offsets, and the reading ends alike. Each form stands before
// the first marker, as a value, between two sections and after the last value.
TEST(SettingsObserver, NotHearingQuietLinesMissesNothingElse)
{
    const std::string forms[] = { "", "        ", "text", " plain comment", "7", "  12", "-3", "FFH", "FOO", "12,",
        "+x", ".5", "\t12", "text\rmore", "text\nmore", "text \xB5", "\xB5", "-1 marker", "Z", "1H" };
    for (const std::string& form : forms) {
        SCOPED_TRACE("\"" + form + "\"");
        std::vector<std::string> lines { form, form, "-1" };
        lines.insert(lines.end(), SECTION1_LENGTH, form);
        lines.emplace_back(form);
        lines.emplace_back("-1");
        lines.insert(lines.end(), SECTION2_LENGTH, "5");
        lines.emplace_back("-1");
        lines.insert(lines.end(), SECTION3_LENGTH, "6");
        lines.emplace_back(form);
        for (const std::string& text : { crlf_lines(lines), crlf_lines(lines).substr(0, 40) }) {
            RecordingObserver all;
            RecordingObserver unquiet(false);
            const Reading heard_all = read_settings(text, &all);
            const Reading heard_unquiet = read_settings(text, &unquiet);
            EXPECT_EQ(heard_unquiet.values, heard_all.values);
            EXPECT_EQ(heard_unquiet.reported, heard_all.reported);
            std::vector<std::tuple<std::uint32_t, std::uint64_t, std::string>> expected;
            std::vector<std::tuple<std::uint32_t, std::uint64_t, std::string>> heard;
            for (std::size_t k = 0; k < all.events.size(); ++k) {
                if (!is_quiet(all.events[k], all.texts[k], all.tokens[k]))
                    expected.emplace_back(all.events[k].line_number, all.events[k].offset, all.texts[k]);
            }
            for (std::size_t k = 0; k < unquiet.events.size(); ++k)
                heard.emplace_back(unquiet.events[k].line_number, unquiet.events[k].offset, unquiet.texts[k]);
            EXPECT_EQ(heard, expected);
            ASSERT_EQ(unquiet.stops.size(), all.stops.size());
            for (std::size_t k = 0; k < all.stops.size(); ++k) {
                EXPECT_EQ(unquiet.stops[k].line_number, all.stops[k].line_number);
                EXPECT_EQ(unquiet.stops[k].offset, all.stops[k].offset);
                EXPECT_EQ(unquiet.blocks[k], all.blocks[k]);
            }
        }
    }
}

// A settings file of the given forms and of lines the window is tested with (from the longest
// line found to one byte too long), some of them with a lone CR or LF, with markers among them.
std::string generated_settings(std::mt19937& random)
{
    const std::vector<std::string>& forms = line_forms();
    std::string text;
    const auto lines = std::uniform_int_distribution<int>(0, 150)(random);
    for (int k = 0; k < lines; ++k) {
        const auto kind = std::uniform_int_distribution<int>(0, 9)(random);
        std::string line;
        if (kind < 6) {
            line = forms[std::uniform_int_distribution<std::size_t>(0, forms.size() - 1)(random)];
        } else if (kind < 8) {
            line = kind == 6 ? "-1" : std::to_string(std::uniform_int_distribution<int>(0, 99)(random));
        } else {
            const auto length
                = std::uniform_int_distribution<std::size_t>(LONGEST_LINE - 3, LONGEST_LINE + 1)(random);
            line = std::to_string(k) + std::string(length, ' ');
            line.resize(length);
            if (kind == 9)
                line[std::uniform_int_distribution<std::size_t>(0, length - 1)(random)]
                    = random() % 2 ? '\n' : '\r';
        }
        text += line + "\r\n";
    }
    return text;
}

std::vector<std::string> corpus_settings()
{
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::directory_iterator(test::corpus_folder())) {
        if (entry.path().extension() != ".DAT")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
}

// A host that lends the block it holds has its lines judged where they lie: every file reads as
// it does a line at a time, however its lines fall across the blocks (a block as small as the
// window, one byte more, and larger), on the corpus and on generated files.
TEST(SettingsReader, ReadsAlikeWhereTheHostLendsTheBlockItHolds)
{
    std::vector<std::string> texts = corpus_settings();
    ASSERT_FALSE(texts.empty());
    std::mt19937 random(20);
    for (int k = 0; k < 300; ++k)
        texts.push_back(generated_settings(random));
    int read_to_the_end = 0;
    for (const std::string& text : texts) {
        const Reading by_lines = read_settings(text);
        read_to_the_end += by_lines.reported == NOT_REPORTED;
        for (const std::size_t held_block : { 255u, 256u, 257u, 300u, 1024u, 32768u }) {
            SCOPED_TRACE("blocks of " + std::to_string(held_block) + ": " + text.substr(0, 60));
            const Reading lent = read_settings(text, nullptr, held_block);
            EXPECT_EQ(lent.reported, by_lines.reported);
            EXPECT_EQ(lent.values, by_lines.values);
        }
    }
    // The generated files reach every ending, the end of the third section among them.
    EXPECT_GT(read_to_the_end, 10);
}

TEST(SettingsReader, EachLineNeededCostsOneRead)
{
    const std::string valid = distinct_settings().text();
    EXPECT_EQ(read_settings(valid).read_calls, 50u);
    EXPECT_EQ(read_settings(valid + crlf_lines({ "1", "-1", "2" })).read_calls, 50u);
}

TEST(SettingsReader, AFailureAmongValuesTriesOnceMorePerValueAndIsReportedByTheNextMarkerSearch)
{
    // Three lines read; the three values left each make one attempt, the next marker search one more.
    const Reading reading = read_settings(crlf_lines({ "-1", "1", "2" }));
    EXPECT_EQ(reading.reported, BY_SECTION2);
    EXPECT_EQ(reading.read_calls, 3u + 3u + 1u);
}

TEST(SettingsReader, AFailureInAMarkerSearchIsReportedAtOnce)
{
    const Reading reading = read_settings(crlf_lines({ "1", "2" }));
    EXPECT_EQ(reading.reported, BY_SECTION1);
    EXPECT_EQ(reading.read_calls, 3u);
}

TEST(SettingsReader, AReadErrorIsAFailure)
{
    MemoryFiles files;
    files.put("QELSET.DAT", distinct_settings().text());
    files.reads_fail = true;
    SettingsReader reader { files, files.OPEN_FILE("QELSET.DAT", READ_ONLY) };
    ParameterSet lists {};
    EXPECT_EQ(READ_SECTION1(reader, lists), SectionRead::MarkerNotFound);
    EXPECT_EQ(reader.READ_FAILED, TRUE_FLAG);
}

TEST(SettingsReader, ReadFailedOnceSetStaysSet)
{
    MemoryFiles files;
    files.put("QELSET.DAT", "");
    SettingsReader reader { files, files.OPEN_FILE("QELSET.DAT", READ_ONLY) };
    LineBuffer line;
    EXPECT_FALSE(GET_LINE(reader, line).has_value());
    EXPECT_EQ(reader.READ_FAILED, TRUE_FLAG);
    files.put("QELSET.DAT", crlf_lines({ "1" }));
    EXPECT_TRUE(GET_LINE(reader, line).has_value());
    EXPECT_EQ(reader.READ_FAILED, TRUE_FLAG);
}

TEST(SettingsObserver, IsToldHowEveryLineWasUsed)
{
    RecordingObserver observer;
    const std::string text = crlf_lines({ "Table settings", "", "-1 first section", "19 first value", "  36" });
    read_settings(text, &observer);

    struct Expected {
        std::uint32_t line_number;
        std::uint64_t offset;
        LineUse use;
        int section;
        int index;
        Cell value;
    };
    const Expected expected[] = {
        { 1, 0, LineUse::Text, 1, 0, 0 },
        { 2, 16, LineUse::SkippedNumber, 1, 0, 0 },
        { 3, 18, LineUse::Marker, 1, 0, -1 },
        { 4, 36, LineUse::Value, 1, 0, 19 },
        { 5, 52, LineUse::Value, 1, 1, 36 },
    };
    ASSERT_EQ(observer.events.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        const LineEvent& event = observer.events[k];
        EXPECT_EQ(event.line_number, expected[k].line_number);
        EXPECT_EQ(event.offset, expected[k].offset);
        EXPECT_EQ(event.use, expected[k].use);
        EXPECT_EQ(event.section, expected[k].section);
        if (event.use == LineUse::Value) {
            EXPECT_EQ(event.index, expected[k].index);
        }
        if (event.use != LineUse::Text) {
            EXPECT_EQ(event.value, expected[k].value);
        }
    }
    EXPECT_EQ(observer.texts[2], "-1 first section");
    EXPECT_EQ(observer.tokens[2], "-1");
    EXPECT_EQ(observer.texts[4], "  36");
    EXPECT_EQ(observer.tokens[4], "36");

    // The file ends among the first section's values: the stop is told once, at line 6.
    ASSERT_EQ(observer.stops.size(), 1u);
    const ReadStop& stop = observer.stops[0];
    EXPECT_EQ(stop.line_number, 6u);
    EXPECT_EQ(stop.offset, text.size());
    EXPECT_EQ(stop.section, 1);
    EXPECT_TRUE(stop.in_values);
    EXPECT_EQ(stop.values_found, 2);
    EXPECT_EQ(observer.blocks[0], "");
}

TEST(SettingsObserver, IsGivenTheBlockOfALineTooLongToRead)
{
    RecordingObserver observer;
    const std::string too_long(254, '#');
    read_settings(crlf_lines({ "1", too_long }), &observer);
    ASSERT_EQ(observer.stops.size(), 1u);
    EXPECT_EQ(observer.stops[0].line_number, 2u);
    EXPECT_EQ(observer.stops[0].offset, 3u);
    EXPECT_FALSE(observer.stops[0].in_values);
    EXPECT_EQ(observer.blocks[0], too_long + "\r");
}

TEST(SettingsObserver, HearsNothingAfterTheLastValue)
{
    RecordingObserver observer;
    const Reading reading = read_settings(distinct_settings().text() + crlf_lines({ "7", "-1" }), &observer);
    EXPECT_EQ(reading.reported, NOT_REPORTED);
    EXPECT_EQ(observer.events.size(), 50u);
    EXPECT_TRUE(observer.stops.empty());
    EXPECT_EQ(observer.events.back().use, LineUse::Value);
    EXPECT_EQ(observer.events.back().section, 3);
    EXPECT_EQ(observer.events.back().index, 20);
}

} // namespace
} // namespace qel
