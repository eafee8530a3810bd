// The one table of checks walked entry by entry: each check, raised by a small file, comes out at
// the level the table gives it, --strict makes it an error, and -Wno- drops it only if a warning.
#include "qel/commands.h"
#include "support/scratch.h"
#include "support/settings_check_memory.h"
#include "support/settings_files.h"

#include <gtest/gtest.h>

namespace qel::tool::test {
namespace {

using namespace qel::test;

using Lines = std::vector<std::string>;

Lines changed(std::size_t line_number, const std::string& text, bool insert)
{
    Lines lines = numbered_lines();
    if (insert)
        lines.insert(lines.begin() + static_cast<long>(line_number - 1), text);
    else
        lines.at(line_number - 1) = text;
    return lines;
}

// A settings file whose lines end with LF alone from the line on.
std::string lf_alone_from(std::size_t line_number)
{
    const Lines lines = numbered_lines();
    std::string text;
    for (std::size_t at = 0; at < lines.size(); ++at)
        text += lines[at] + (at + 1 < line_number ? "\r\n" : "\n");
    return text;
}

// The table the numbered settings compile to, with one change made to its bytes.
std::string table_changed(std::size_t offset, bool cut)
{
    const SettingsCheck check = check_settings("S.DAT", crlf_lines(numbered_lines()));
    std::string bytes(check.table->begin(), check.table->end());
    if (cut)
        bytes.resize(offset);
    else
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    return bytes;
}

enum class Input { Settings, Table };

struct CheckCase {
    std::string_view name;
    Input input;
    std::string bytes;
};

std::vector<CheckCase> cases()
{
    const std::string valid = crlf_lines(numbered_lines());
    return {
        { BYTE_RANGE, Input::Settings, crlf_lines(changed(3, "300", false)) },
        { WRAP, Input::Settings, crlf_lines(changed(3, "70000", false)) },
        { NUMBER_AS_TEXT, Input::Settings, crlf_lines(changed(3, "12,", true)) },
        { LOOK_ALIKE, Input::Settings,
            crlf_lines(changed(1,
                "\xE2\x88\x92"
                "5",
                true)) },
        { BLANK_VALUE, Input::Settings, crlf_lines(changed(4, "", false)) },
        { DECIMAL_POINT, Input::Settings, crlf_lines(changed(5, "1.5", false)) },
        { IGNORED_NUMBER, Input::Settings, crlf_lines(changed(8, "5", true)) },
        { STRAY_LINE_END, Input::Settings, crlf_lines(changed(1, "comment\n12", false)) },
        { LINE_TOO_LONG, Input::Settings, crlf_lines(changed(4, std::string(300, '7'), false)) },
        { BAD_LINE_END, Input::Settings, lf_alone_from(4) },
        // "-1" CR LF as Notepad's "Unicode" saves it: two bytes a character, low byte first.
        { UTF16_FILE, Input::Settings,
            std::string("\xFF\xFE-\0"
                        "1\0\r\0\n\0",
                10) },
        { MISSING_LINE_END, Input::Settings, valid.substr(0, valid.size() - 2) },
        { UNEXPECTED_END, Input::Settings, crlf_lines({ "-1", "1", "2" }) },
        { NO_MARKER, Input::Settings, crlf_lines({ "1", "2" }) },
        // Entries 0 and 1 take the same values, so byte 3 must equal byte 0.
        { INCONSISTENT_ENTRIES, Input::Table, table_changed(3, false) },
        { LAST_ENTRY_NAME, Input::Table, table_changed(TABLE_SIZE - 1, false) },
        { TABLE_SIZE_NAME, Input::Table, table_changed(TABLE_SIZE - 1, true) },
    };
}

// The diagnostics the input raises, as the command that reads it hands them to the policy.
Report raised_by(const CheckCase& c)
{
    if (c.input == Input::Settings)
        return check_settings("S.DAT", c.bytes).diagnostics;
    const ScratchFolder scratch;
    write_bytes(scratch / "KOQEL.SYS", c.bytes);
    CollectingSink sink;
    run_dump({ (scratch / "KOQEL.SYS").string(), (scratch / "OUT.DAT").string() }, sink);
    return sink.report;
}

const Diagnostic* named(const Report& report, std::string_view name)
{
    for (const Diagnostic& diagnostic : report) {
        if (diagnostic.name == name)
            return &diagnostic;
    }
    return nullptr;
}

Report under(WarningPolicy policy, Report report)
{
    apply_policy(policy, report);
    return report;
}

TEST(NamedChecks, EachIsRaisedAtTheLevelTheTableGivesIt)
{
    const std::vector<CheckCase> all = cases();
    for (const NamedCheck& check : NAMED_CHECKS) {
        const auto c
            = std::find_if(all.begin(), all.end(), [&](const CheckCase& c) { return c.name == check.name; });
        ASSERT_NE(c, all.end()) << check.name << " has no case here";
        const Report report = raised_by(*c);
        const Diagnostic* found = named(report, check.name);
        ASSERT_NE(found, nullptr) << check.name << " was not raised";
        EXPECT_EQ(found->severity, check.kind) << check.name;

        const Report strict = under({ {}, Strictness::Strict }, report);
        ASSERT_NE(named(strict, check.name), nullptr) << check.name;
        EXPECT_EQ(named(strict, check.name)->severity, Severity::Error) << check.name << " under --strict";

        const Report turned_off = under({ { std::string(check.name) }, Strictness::Lenient }, report);
        EXPECT_EQ(named(turned_off, check.name) == nullptr, check.kind == Severity::Warning)
            << check.name << ": -Wno- drops a warning and never an error";
    }
    EXPECT_EQ(all.size(), std::size(NAMED_CHECKS)) << "a case for a check the table does not hold";
}

} // namespace
} // namespace qel::tool::test
