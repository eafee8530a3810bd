// check_settings: every reason the compiler fails names the right line, every warning its case.
#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "support/expected_output.h"
#include "support/forwarding_files.h"
#include "support/program_run.h"
#include "support/scratch.h"
#include "support/settings_check_memory.h"
#include "support/settings_files.h"

#include <functional>
#include <gtest/gtest.h>

namespace qel::tool::test {
namespace {

using namespace qel::test;

using Lines = std::vector<std::string>;

Lines replaced(std::size_t line_number, const std::string& text)
{
    Lines lines = numbered_lines();
    lines.at(line_number - 1) = text;
    return lines;
}

// The new line takes the number given and pushes the line that had it, and those after, down by
// one. 52, one past the last line, is allowed and appends.
Lines inserted(std::size_t before_line, const std::string& text)
{
    Lines lines = numbered_lines();
    lines.insert(lines.begin() + static_cast<long>(before_line - 1), text);
    return lines;
}

Lines first_lines(std::size_t count)
{
    Lines lines = numbered_lines();
    lines.resize(count);
    return lines;
}

// The CR LF that ends the line, replaced by other bytes.
std::string with_line_end(std::size_t line_number, const std::string& line_end)
{
    // An empty line_end suits the last line alone, as anywhere else it would join two lines into
    // one.
    Lines lines = numbered_lines();
    std::string text;
    for (std::size_t at = 0; at < lines.size(); ++at)
        text += lines[at] + (at + 1 == line_number ? line_end : "\r\n");
    return text;
}

std::string all_line_ends(const std::string& line_end)
{
    std::string text;
    for (const std::string& line : numbered_lines())
        text += line + line_end;
    return text;
}

// Lines end with CR LF up to the line before, then with LF alone.
std::string lf_alone_from(std::size_t line_number)
{
    Lines lines = numbered_lines();
    std::string text;
    for (std::size_t at = 0; at < lines.size(); ++at)
        text += lines[at] + (at + 1 < line_number ? "\r\n" : "\n");
    return text;
}

enum class ByteOrder { Little, Big };

// The text as UTF-16 saves it, two bytes a character, with or without its byte-order mark.
std::string utf16(const std::string& text, ByteOrder order, bool with_mark)
{
    // A zero byte is put beside each character, which is right for ASCII: '-' becomes 2D 00 in
    // little-endian order and 00 2D in big-endian. The marks hold no zero byte, so they can come
    // from plain literals.
    std::string bytes = with_mark ? (order == ByteOrder::Little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char character : text) {
        bytes += order == ByteOrder::Little ? character : '\0';
        bytes += order == ByteOrder::Little ? '\0' : character;
    }
    return bytes;
}

// Gives the first diagnostic of that name, as a pointer into check: it must not be used once check
// is gone or its diagnostics have changed.
const Diagnostic* find_named(const SettingsCheck& check, std::string_view name)
{
    for (const Diagnostic& diagnostic : check.diagnostics) {
        if (diagnostic.name == name)
            return &diagnostic;
    }
    return nullptr;
}

std::string all_of(const SettingsCheck& check)
{
    std::string text;
    for (const Diagnostic& diagnostic : check.diagnostics)
        text += format_diagnostic(diagnostic) + "\n";
    return text;
}

struct ErrorCase {
    const char* title;
    std::string settings;
    std::string_view name;
    std::uint32_t line;
    int column;
    const char* words; // a part of the message that must be there
};

TEST(SettingsCheckErrors, NameTheLineAndTheReason)
{
    const ErrorCase cases[] = {
        { "254 characters", crlf_lines(replaced(5, std::string(254, 'x'))), LINE_TOO_LONG, 5, 254,
            "254 characters long; the limit is 253" },
        { "a long comment", crlf_lines(replaced(1, std::string(300, 'c'))), LINE_TOO_LONG, 1, 254,
            "300 characters" },
        // The LF lies just past the window: the stray CR is the line's 254th character.
        { "253 characters then CR CR LF", crlf_lines(replaced(5, std::string(253, 'x') + "\r")), LINE_TOO_LONG, 5,
            254, "254 characters long; the limit is 253 (it ends CR CR LF" },
        { "a line longer than reading on goes", crlf_lines(replaced(1, std::string(1 << 21, ' '))), LINE_TOO_LONG,
            1, 254, "line is more than 1048" },
        { "LF alone", all_line_ends("\n"), BAD_LINE_END, 1, 22, "LF alone" },
        { "CR alone", all_line_ends("\r"), BAD_LINE_END, 1, 22, "CR alone" },
        { "LF alone from line 9", lf_alone_from(9), BAD_LINE_END, 9, 3, "LF alone" },
        { "last line without CR LF", with_line_end(51, ""), MISSING_LINE_END, 51, 4, "no CR LF" },
        { "last line with CR only", with_line_end(51, "\r"), MISSING_LINE_END, 51, 4, "CR but no LF" },
        { "end inside section 2", crlf_lines(first_lines(20)), UNEXPECTED_END, 21, 1,
            "inside section 2: 12 of its 21 values found; the section opened at line 8" },
        { "end before section 3", crlf_lines(first_lines(29)), UNEXPECTED_END, 30, 1,
            "before the marker of section 3; section 2 ended at line 29" },
        { "no negative number", crlf_lines({ "text", "1", "2" }), NO_MARKER, 4, 1, "no marker" },
        { "empty file", "", NO_MARKER, 1, 1, "no marker" },
        { "UTF-16 as Notepad saves it", utf16(all_line_ends("\r\n"), ByteOrder::Little, true), UTF16_FILE, 1, 1,
            "this file is UTF-16; save it as ANSI/ASCII text" },
        { "UTF-16, big-endian", utf16(all_line_ends("\r\n"), ByteOrder::Big, true), UTF16_FILE, 1, 1, "UTF-16" },
        { "UTF-16 without its mark", utf16(all_line_ends("\r\n"), ByteOrder::Little, false), UTF16_FILE, 1, 1,
            "UTF-16" },
    };
    for (const ErrorCase& error : cases) {
        const SettingsCheck check = check_settings("S.DAT", error.settings);
        EXPECT_FALSE(check.table) << error.title;
        const Diagnostic* found = find_named(check, error.name);
        ASSERT_NE(found, nullptr) << error.title << "\n" << all_of(check);
        EXPECT_EQ(found->severity, Severity::Error) << error.title;
        EXPECT_EQ(found->line, error.line) << error.title;
        EXPECT_EQ(found->column, error.column) << error.title;
        EXPECT_NE(found->text.find(error.words), std::string::npos) << error.title << ": " << found->text;
    }
}

TEST(SettingsCheckErrors, ASectionShortOfValuesTakesTheNextMarkerAndIsNamed)
{
    Lines lines = numbered_lines();
    lines.erase(lines.begin() + 6); // section 1 keeps four values; the second marker becomes its fifth
    const SettingsCheck check = check_settings("S.DAT", crlf_lines(lines));
    const Diagnostic* end = find_named(check, UNEXPECTED_END);
    ASSERT_NE(end, nullptr) << all_of(check);
    EXPECT_NE(end->text.find("line 7 was read as a value of section 1"), std::string::npos) << end->text;
    const Diagnostic* value = find_named(check, BYTE_RANGE);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->line, 7u);
}

struct LookAlikeCase {
    const char* written; // the marker of section 1, on line 2
    // Where the odd character begins, counted from 1: it is 3 after two spaces or after -1.
    int column;
    const char* character;
};

// Settings typed in a word processor: the marker holds a character that only looks like ASCII.
// The line gets the warning naming it, and the error at the end points back at the line.
TEST(SettingsCheckWarnings, LookAlikeCharactersAreNamedOnTheirLine)
{
    const LookAlikeCase cases[] = {
        { "\xEF\xBB\xBF-1", 1, "U+FEFF BYTE ORDER MARK" },
        { "\xC2\xA0-1", 1, "U+00A0 NO-BREAK SPACE" },
        { "-1\xC2\xA0opens section 1", 3, "U+00A0 NO-BREAK SPACE" },
        { "\xE2\x88\x92"
          "1",
            1, "U+2212 MINUS SIGN" },
        { "  \xE2\x80\x93"
          "1",
            3, "U+2013 EN DASH" },
    };
    for (const LookAlikeCase& look : cases) {
        Lines lines = replaced(2, look.written);
        lines.erase(lines.begin() + 7, lines.end()); // no further marker takes its place
        const SettingsCheck check = check_settings("S.DAT", crlf_lines(lines));
        const Diagnostic* found = find_named(check, LOOK_ALIKE);
        ASSERT_NE(found, nullptr) << look.character << "\n" << all_of(check);
        EXPECT_EQ(found->line, 2u) << look.character;
        EXPECT_EQ(found->column, look.column) << look.character;
        EXPECT_NE(found->text.find(look.character), std::string::npos) << found->text;
        const Diagnostic* end = find_named(check, NO_MARKER);
        ASSERT_NE(end, nullptr) << all_of(check);
        EXPECT_NE(
            end->text.find("line 2 would be a marker but holds " + std::string(look.character)), std::string::npos)
            << end->text;
    }
    // Only where the token would be a number: text in curly quotes or with a dash stays quiet.
    for (const char* text :
        { "\xE2\x80\x9Cquoted\xE2\x80\x9D", "\xE2\x80\x93 a dash before words", "12\xC2\xA0" }) {
        const SettingsCheck check = check_settings("S.DAT", crlf_lines(inserted(1, text)));
        // string_view compares the characters, where == on two char pointers would compare
        // addresses. Of the three texts only 12 with a no-break space would be a number, so it
        // alone is warned about.
        EXPECT_EQ(find_named(check, LOOK_ALIKE) != nullptr, std::string_view(text) == "12\xC2\xA0") << text;
    }
}

struct WarningCase {
    const char* title;
    Lines lines;
    std::string_view name;
    std::uint32_t line;
    int column;
};

TEST(SettingsCheckWarnings, EachCaseGivesItsNamedWarningAndStillCompiles)
{
    const WarningCase cases[] = {
        { "300", replaced(3, "300"), BYTE_RANGE, 3, 1 },
        { "-1 as a value", replaced(4, "-1"), BYTE_RANGE, 4, 1 },
        { "70000", replaced(3, "70000"), WRAP, 3, 1 },
        { "marker 32768", replaced(2, "32768"), WRAP, 2, 1 },
        { "-65537 as a marker", replaced(8, "-65537"), WRAP, 8, 1 },
        { "12,", inserted(3, "12,"), NUMBER_AS_TEXT, 3, 1 },
        { "12;", inserted(3, "12; a comment"), NUMBER_AS_TEXT, 3, 1 },
        { "tab before 12", inserted(3, "\t12"), NUMBER_AS_TEXT, 3, 1 },
        { "7fH", inserted(3, "  7fH"), NUMBER_AS_TEXT, 3, 3 },
        { "7Fh", inserted(10, "7Fh"), NUMBER_AS_TEXT, 10, 1 },
        { "1,000", inserted(9, "1,000"), NUMBER_AS_TEXT, 9, 1 },
        { "empty value line", replaced(4, ""), BLANK_VALUE, 4, 1 },
        { "blank value line", replaced(12, "   "), BLANK_VALUE, 12, 1 },
        { "1.5", replaced(5, "1.5"), DECIMAL_POINT, 5, 1 },
        { "decimal marker", replaced(30, " -1.0"), DECIMAL_POINT, 30, 2 },
        { "number between sections", inserted(8, "5"), IGNORED_NUMBER, 8, 1 },
        { "number after the last value", inserted(52, "7 spare"), IGNORED_NUMBER, 52, 1 },
        { "LF alone inside a line", replaced(1, "comment\n12"), STRAY_LINE_END, 1, 8 },
        { "CR alone inside a comment", replaced(1, "note\rmore"), STRAY_LINE_END, 1, 5 },
    };
    for (const WarningCase& warning : cases) {
        const SettingsCheck check = check_settings("S.DAT", crlf_lines(warning.lines));
        EXPECT_TRUE(check.table) << warning.title << "\n" << all_of(check);
        const Diagnostic* found = find_named(check, warning.name);
        ASSERT_NE(found, nullptr) << warning.title << "\n" << all_of(check);
        EXPECT_EQ(found->severity, Severity::Warning) << warning.title;
        EXPECT_EQ(found->line, warning.line) << warning.title;
        EXPECT_EQ(found->column, warning.column) << warning.title;
    }
}

TEST(SettingsCheckWarnings, WrapAndByteRangeSayWhatTheNumberBecomes)
{
    // One number draws two warnings, one for each step: 70000 - 65536 is 4464, the 16-bit value,
    // and 4464 - 17 * 256 is 112, the low byte.
    const SettingsCheck check = check_settings("S.DAT", crlf_lines(replaced(3, "70000")));
    ASSERT_NE(find_named(check, WRAP), nullptr);
    EXPECT_NE(find_named(check, WRAP)->text.find("reads as 4464"), std::string::npos);
    ASSERT_NE(find_named(check, BYTE_RANGE), nullptr);
    EXPECT_NE(find_named(check, BYTE_RANGE)->text.find("the byte 112"), std::string::npos);
}

TEST(SettingsCheckWarnings, OrdinaryFilesGiveNone)
{
    // Several of these lie just on the quiet side of a warning: 0 and 255 are the ends of the byte
    // range, 7FH is read as a number where 7Fh is not, and blank lines matter only where a value
    // is due. The text lines inserted in section 1 are skipped, so its five values are still
    // found.
    const Lines quiet[] = {
        numbered_lines(), inserted(2, ""), // blank line before the first marker
        inserted(8, "   "),                // blank line between sections
        inserted(3, "- a dash alone is text"), inserted(3, "Ah, a word"), replaced(3, "   12 with a comment"),
        replaced(3, "255"), replaced(4, "0"), replaced(5, "7FH"),
        inserted(52, std::string(400, 'z')), // never read by the compiler
    };
    for (const Lines& lines : quiet) {
        const SettingsCheck check = check_settings("S.DAT", crlf_lines(lines));
        EXPECT_TRUE(check.table);
        EXPECT_TRUE(check.diagnostics.empty()) << all_of(check);
    }
    const std::string example = example_settings();
    const SettingsCheck check = check_settings("QELSET.DAT", example);
    EXPECT_TRUE(check.table);
    EXPECT_TRUE(check.diagnostics.empty()) << all_of(check);
}

TEST(SettingsCheckWarnings, TrailingLinesThatCannotBeReadAreNoError)
{
    std::string settings = crlf_lines(numbered_lines()) + "7 and no line end";
    const SettingsCheck check = check_settings("S.DAT", settings);
    EXPECT_TRUE(check.table);
    EXPECT_TRUE(check.diagnostics.empty()) << all_of(check);
}

TEST(WarningPolicy, TurnsWarningsOffOrIntoErrors)
{
    Lines lines = replaced(3, "300");
    lines.at(4) = "1.5";
    SettingsCheck check = check_settings("S.DAT", crlf_lines(lines));
    ASSERT_EQ(check.diagnostics.size(), 2u);
    WarningPolicy policy;
    policy.disabled.insert(std::string(BYTE_RANGE));
    policy.strictness = Strictness::Strict;
    // This works on the list in place: the byte-range entry is removed and the remaining one
    // becomes an error. check.table is not passed, so the policy does not take back a table
    // already compiled.
    apply_policy(policy, check.diagnostics);
    ASSERT_EQ(check.diagnostics.size(), 1u);
    EXPECT_EQ(check.diagnostics[0].name, DECIMAL_POINT);
    EXPECT_TRUE(has_errors(check.diagnostics));
    EXPECT_EQ(format_diagnostic(check.diagnostics[0]),
        "S.DAT:5:1: error: '1.5' reads as 15: the point does not scale the number [decimal-point]");
}

// Counts how the check reads the file: the lines lent in one call each, the moves.
class LineCountingFiles final : public ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;

    // The call is counted before it is passed on, so a read the host refuses counts as well.
    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override
    {
        ++lent_lines;
        return inner_.lend_line(handle, buffer, count);
    }
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override
    {
        ++seeks;
        return inner_.SEEK_FILE(handle, offset, method);
    }

    int lent_lines = 0;
    int seeks = 0;
};

// The check reads the file by the host's one call a line, as the program does, and a read the
// host refuses still makes the file unreadable rather than one that ends there.
TEST(SettingsCheckReading, LendsEachLineFromTheHostAndKnowsARefusedRead)
{
    struct Case {
        const char* name;
        bool reads_fail;
        // For the readable file that is one call for each of the 51 lines and one more after them,
        // 52 in all. A refused read ends the check at the first call.
        int lent_lines;
        bool unreadable;
    };
    const std::string settings = crlf_lines(numbered_lines());
    const int lines = static_cast<int>(numbered_lines().size());
    for (const Case& c : { Case { "readable", false, lines + 1, false }, Case { "refused", true, 1, true } }) {
        SCOPED_TRACE(c.name);
        MemoryFiles memory;
        memory.put(std::string(SETTINGS_FILE_NAME), settings);
        memory.reads_fail = c.reads_fail;
        LineCountingFiles files(memory);
        CollectingSink sink;
        const int handle = files.OPEN_FILE(SETTINGS_FILE_NAME, READ_ONLY);
        // compile_settings takes the files as an argument, so the counter can sit between it and
        // the memory; check_settings is given only the bytes.
        const CompiledSettings compiled = compile_settings("S.DAT", files, handle, sink);
        EXPECT_EQ(files.lent_lines, c.lent_lines);
        EXPECT_EQ(files.seeks, 0);
        EXPECT_EQ(compiled.read_error.empty(), !c.unreadable);
        EXPECT_EQ(compiled.table.has_value(), !c.unreadable);
    }
}

} // namespace
} // namespace qel::tool::test
