// Diagnostics: what the tool found, where, how serious, under which name; the one table of named
// checks; the user's policy; and the sinks that take each diagnostic as soon as it is found.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel::tool {

enum class Severity { Warning, Error };

struct Diagnostic {
    std::string file;
    std::uint32_t line = 0; // 0 when the diagnostic has no place in a file
    int column = 0;
    Severity severity = Severity::Error;
    std::string text;
    std::string name; // empty for problems with the command itself
    // The column in code points where the line is UTF-8 beyond ASCII; 0 where it is the column.
    int character_column = 0;
};

using Report = std::vector<Diagnostic>;

// Every named check, in the order help lists them. A warning is where the compiler is silent but
// the author probably meant otherwise; an error is a reason the compiler fails or a table no
// compiler made. Help, -Wno-, the SARIF rules and shell completion all read this one table.
struct NamedCheck {
    std::string_view name;
    Severity kind;
    std::string_view summary;
};

constexpr std::string_view BYTE_RANGE = "byte-range";
constexpr std::string_view WRAP = "wrap";
constexpr std::string_view NUMBER_AS_TEXT = "number-as-text";
constexpr std::string_view LOOK_ALIKE = "look-alike";
constexpr std::string_view BLANK_VALUE = "blank-value";
constexpr std::string_view DECIMAL_POINT = "decimal-point";
constexpr std::string_view IGNORED_NUMBER = "ignored-number";
constexpr std::string_view STRAY_LINE_END = "stray-line-end";
constexpr std::string_view LINE_TOO_LONG = "line-too-long";
constexpr std::string_view BAD_LINE_END = "bad-line-end";
constexpr std::string_view UTF16_FILE = "utf-16";
constexpr std::string_view MISSING_LINE_END = "missing-line-end";
constexpr std::string_view UNEXPECTED_END = "unexpected-end";
constexpr std::string_view NO_MARKER = "no-marker";
constexpr std::string_view TABLE_SIZE_NAME = "table-size";
constexpr std::string_view LAST_ENTRY_NAME = "last-entry";
constexpr std::string_view INCONSISTENT_ENTRIES = "inconsistent-entries";

inline constexpr NamedCheck NAMED_CHECKS[] = {
    { BYTE_RANGE, Severity::Warning, "a value outside 0..255: the table keeps its low 8 bits" },
    { WRAP, Severity::Warning, "a number outside -32768..32767: it wraps to 16 bits" },
    { NUMBER_AS_TEXT, Severity::Warning, "a token that looks like a number but is read as text" },
    { LOOK_ALIKE, Severity::Warning,
        "a number written with a byte-order mark, a no-break space or a Unicode dash or minus sign" },
    { BLANK_VALUE, Severity::Warning, "an empty or blank line inside a section: it is the value 0" },
    { DECIMAL_POINT, Severity::Warning, "a number with a point, which does not scale it" },
    { IGNORED_NUMBER, Severity::Warning, "a number between sections or after the last, which is ignored" },
    { STRAY_LINE_END, Severity::Warning, "a CR or LF that is not part of a CR LF" },
    { LINE_TOO_LONG, Severity::Error, "a line longer than 253 characters" },
    { BAD_LINE_END, Severity::Error, "a line that ends with LF or CR alone" },
    { UTF16_FILE, Severity::Error, "a file saved as UTF-16, two bytes a character, where DOS text has one" },
    { MISSING_LINE_END, Severity::Error, "a last line without CR LF" },
    { UNEXPECTED_END, Severity::Error, "the file ends before the three sections are read" },
    { NO_MARKER, Severity::Error, "no line holds a negative number" },
    { TABLE_SIZE_NAME, Severity::Error, "a table file that is not 195 bytes long" },
    { LAST_ENTRY_NAME, Severity::Error, "a table whose last entry is not the fixed one" },
    { INCONSISTENT_ENTRIES, Severity::Error, "table bytes that come from one value but differ" },
};

bool is_warning_name(std::string_view name);
const NamedCheck* find_check(std::string_view name);

void no_such_check(); // never defined: a constant evaluation that reaches it fails the build

// The table's check of that name, found when the tool is compiled: a raise site that names a
// check the table lacks does not build.
consteval const NamedCheck& named_check(std::string_view name)
{
    for (const NamedCheck& check : NAMED_CHECKS) {
        if (check.name == name)
            return check;
    }
    no_such_check();
    return NAMED_CHECKS[0];
}

// A diagnostic of a check at its place: the raise site names the check and gives the text; its
// level is the table's, and the policy may raise a warning to an error later. The file is the
// sink's to fill in.
Diagnostic raised(const NamedCheck& check, std::uint32_t line, int column, std::string text);
// For a check named by data, as a table's problem is; a name the table lacks is an error.
Diagnostic raised(std::string_view name, std::uint32_t line, int column, std::string text);

enum class Strictness { Lenient, Strict };

struct WarningPolicy {
    std::set<std::string, std::less<>> disabled;
    Strictness strictness = Strictness::Lenient;
};

// Takes each diagnostic as it is found; nothing is kept unless the sink keeps it.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void add(Diagnostic diagnostic) = 0;
};

// Keeps every diagnostic, for tests and for callers that look at them afterwards.
class CollectingSink final : public DiagnosticSink {
public:
    void add(Diagnostic diagnostic) override { report.push_back(std::move(diagnostic)); }
    Report report;
};

// Drops the warnings turned off and, when strict, makes the rest errors, then hands each on;
// counts the errors handed on.
class PolicySink final : public DiagnosticSink {
public:
    PolicySink(const WarningPolicy& policy, DiagnosticSink& next)
        : policy_(policy)
        , next_(next)
    {
    }
    void add(Diagnostic diagnostic) override;
    std::size_t errors = 0;

private:
    const WarningPolicy& policy_;
    DiagnosticSink& next_;
};

// Drops the warnings turned off and, when strict, makes the rest errors.
void apply_policy(const WarningPolicy& policy, Report& report);
bool has_errors(const Report& report);

// FILE:LINE:COL: error: TEXT [NAME], without the position parts a diagnostic lacks.
std::string format_diagnostic(const Diagnostic& diagnostic);

// A token or line shown in a message, quoted, with control and non-ASCII bytes escaped.
std::string quoted(std::string_view text);

} // namespace qel::tool
