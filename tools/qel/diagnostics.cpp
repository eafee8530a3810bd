// Filtering and formatting of diagnostics.
#include "qel/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace qel::tool {

bool is_warning_name(std::string_view name)
{
    return std::find(std::begin(WARNING_NAMES), std::end(WARNING_NAMES), name) != std::end(WARNING_NAMES);
}

void apply_policy(const WarningPolicy& policy, Report& report)
{
    std::erase_if(report, [&](const Diagnostic& diagnostic) {
        return diagnostic.severity == Severity::Warning && policy.disabled.count(diagnostic.name) != 0;
    });
    if (policy.strictness == Strictness::Strict) {
        for (Diagnostic& diagnostic : report)
            diagnostic.severity = Severity::Error;
    }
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
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\t') {
            shown += "\\t";
        } else if (byte < 32 || byte >= 127 || character == '\\' || character == '\'') {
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
