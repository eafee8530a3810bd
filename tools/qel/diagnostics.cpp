// Finding named checks, filtering and formatting of diagnostics.
#include "qel/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace qel::tool {

// The pointer leads into the constant table, so it stays valid for the whole run; an unknown name
// gives null, which callers must test.
const NamedCheck* find_check(std::string_view name)
{
    for (const NamedCheck& check : NAMED_CHECKS) {
        if (check.name == name)
            return &check;
    }
    return nullptr;
}

Diagnostic raised(const NamedCheck& check, std::uint32_t line, int column, std::string text)
{
    return { "", line, column, check.kind, std::move(text), std::string(check.name) };
}

// Unlike the overload that takes a check, this one must cope with a name the table lacks: the name
// is kept as given and the level falls back to Error.
Diagnostic raised(std::string_view name, std::uint32_t line, int column, std::string text)
{
    const NamedCheck* check = find_check(name);
    return { "", line, column, check ? check->kind : Severity::Error, std::move(text), std::string(name) };
}

bool is_warning_name(std::string_view name)
{
    const NamedCheck* check = find_check(name);
    return check && check->kind == Severity::Warning;
}

void PolicySink::add(Diagnostic diagnostic)
{
    // Must come before the strict step: once a warning has become an error it would no longer
    // match here, and strict would bring back warnings the user turned off. A disabled name has no
    // effect on a diagnostic that is an error from the start.
    if (diagnostic.severity == Severity::Warning && policy_.disabled.count(diagnostic.name) != 0)
        return;
    if (policy_.strictness == Strictness::Strict)
        diagnostic.severity = Severity::Error;
    // Counted after the strict step, so warnings raised to errors are included and dropped ones
    // are not.
    if (diagnostic.severity == Severity::Error)
        ++errors;
    next_.add(std::move(diagnostic));
}

void apply_policy(const WarningPolicy& policy, Report& report)
{
    // The filtered diagnostics go to a separate report, because the loop is still walking the old
    // one; the order is kept.
    CollectingSink collected;
    PolicySink filter(policy, collected);
    for (Diagnostic& diagnostic : report)
        filter.add(std::move(diagnostic));
    report = std::move(collected.report);
}

bool has_errors(const Report& report)
{
    return std::any_of(report.begin(), report.end(),
        [](const Diagnostic& diagnostic) { return diagnostic.severity == Severity::Error; });
}

std::string format_diagnostic(const Diagnostic& diagnostic)
{
    std::string text = diagnostic.file + ":";
    if (diagnostic.line != 0)
        text += std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) + ":";
    text += diagnostic.severity == Severity::Error ? " error: " : " warning: ";
    text += diagnostic.text;
    if (!diagnostic.name.empty())
        text += " [" + diagnostic.name + "]";
    return text;
}

std::string quoted(std::string_view text)
{
    std::string shown = "'";
    for (const char character : text) {
        // Plain char may be signed, which would make bytes from 128 up negative and break both the
        // range test and the hexadecimal form.
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\t') {
            // Backslash and quote are themselves escaped below, as \x5C and \x27, so a \t in the
            // result can only stand for a tab.
            shown += "\\t";
        } else if (byte < 32 || byte >= 127 || character == '\\' || character == '\'') {
            // An escape takes four characters and the terminating zero, which fits. A two-byte
            // UTF-8 character gives two escapes, such as \xC3\xA9.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += character;
        }
    }
    return shown + "'";
}

} // namespace qel::tool
