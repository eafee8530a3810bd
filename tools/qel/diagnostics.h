// Diagnostics: what the tool found, where, how serious, under which name; and the user's policy.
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
};

using Report = std::vector<Diagnostic>;

// The named warnings, each where the compiler is silent but the author probably meant otherwise.
constexpr std::string_view BYTE_RANGE = "byte-range";
constexpr std::string_view WRAP = "wrap";
constexpr std::string_view NUMBER_AS_TEXT = "number-as-text";
constexpr std::string_view BLANK_VALUE = "blank-value";
constexpr std::string_view DECIMAL_POINT = "decimal-point";
constexpr std::string_view IGNORED_NUMBER = "ignored-number";
constexpr std::string_view STRAY_LINE_END = "stray-line-end";
constexpr std::string_view WARNING_NAMES[]
    = { BYTE_RANGE, WRAP, NUMBER_AS_TEXT, BLANK_VALUE, DECIMAL_POINT, IGNORED_NUMBER, STRAY_LINE_END };

// The named errors: each is a reason the compiler fails.
constexpr std::string_view LINE_TOO_LONG = "line-too-long";
constexpr std::string_view BAD_LINE_END = "bad-line-end";
constexpr std::string_view MISSING_LINE_END = "missing-line-end";
constexpr std::string_view UNEXPECTED_END = "unexpected-end";
constexpr std::string_view NO_MARKER = "no-marker";

bool is_warning_name(std::string_view name);

enum class Strictness { Lenient, Strict };

struct WarningPolicy {
    std::set<std::string, std::less<>> disabled;
    Strictness strictness = Strictness::Lenient;
};

// Drops the warnings turned off and, when strict, makes the rest errors.
void apply_policy(const WarningPolicy& policy, Report& report);
bool has_errors(const Report& report);

// FILE:LINE:COL: error: TEXT [NAME], without the position parts a diagnostic lacks.
std::string format_diagnostic(const Diagnostic& diagnostic);

// A token or line shown in a message, quoted, with control and non-ASCII bytes escaped.
std::string quoted(std::string_view text);

} // namespace qel::tool
