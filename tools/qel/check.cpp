// check, and the one settings file's check that build shares. Nothing is written here.
#include "qel/checked_input.h"

#include "qel/file_access.h"
#include "qel/settings_check.h"

#include <algorithm>

namespace qel::tool {

void add_problem(DiagnosticSink& output, const std::string& file, std::string text)
{
    output.add({ file, 0, 0, Severity::Error, std::move(text), "" });
}

// A file that cannot be opened or read gives Unusable, one that compiles badly or breaks the
// policy gives Failed, and *table is written only on the way to Done.
ExitStatus check_one(const std::string& name, const WarningPolicy& policy, DiagnosticSink& output,
    std::optional<QelTable>* table, const std::string* output_name)
{
    HostFiles files;
    const Input input(files, name);
    if (input.handle < 0) {
        add_problem(output, shown_input_name(name), "cannot read: " + input.error);
        return ExitStatus::Unusable;
    }
    // run_check passes no output name, so this test runs for build alone.
    if (output_name) {
        if (std::string refusal = same_file_refusal(input, name, *output_name); !refusal.empty()) {
            add_problem(output, "qel", refusal);
            return ExitStatus::Unusable;
        }
    }
    PolicySink filtered(policy, output);
    const CompiledSettings compiled = compile_settings(shown_input_name(name), files, input.handle, filtered);
    // Tested before the table, so that a read that fails midway is reported as Unusable and not as
    // Failed.
    if (!compiled.read_error.empty()) {
        add_problem(output, shown_input_name(name), "cannot read: " + compiled.read_error);
        return ExitStatus::Unusable;
    }
    // A table alone is not enough: errors counted by the policy sink also fail the file, which
    // keeps build from writing it.
    if (!compiled.table || filtered.errors != 0)
        return ExitStatus::Failed;
    if (table)
        *table = compiled.table;
    return ExitStatus::Done;
}

// Relies on ExitStatus ascending from Done through Failed to Unusable.
ExitStatus worse(ExitStatus one, ExitStatus other) { return std::max(one, other); }

ExitStatus run_check(const CheckOptions& options, DiagnosticSink& output)
{
    ExitStatus status = ExitStatus::Done;
    // A bad file does not stop the loop, so Failed, Unusable, Done ends as Unusable; an empty list
    // gives Done.
    for (const std::string& file : options.files)
        status = worse(status, check_one(file, options.policy, output));
    return status;
}

} // namespace qel::tool
