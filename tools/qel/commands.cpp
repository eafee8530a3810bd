// check, build and dump. Nothing is written unless everything before the write succeeded.
#include "qel/commands.h"

#include "qel/file_access.h"
#include "qel/settings_check.h"
#include "qel/table_dump.h"

#include <algorithm>

namespace qel::tool {

namespace {

// For input names only: where an output fails, the caller writes "<stdout>" itself, because "-"
// means the other stream there.
std::string shown_name(const std::string& name) { return name == STANDARD_STREAM ? "<stdin>" : name; }

void add_problem(Report& report, const std::string& file, std::string text)
{
    report.push_back({ file, 0, 0, Severity::Error, std::move(text), "" });
}

// Checks one settings file; the table is set when it compiles and passes the policy.
ExitStatus check_one(
    const std::string& name, const WarningPolicy& policy, Report& report, std::optional<QelTable>* table = nullptr)
{
    const InputRead input = read_input(name);
    if (!input.bytes) {
        add_problem(report, shown_name(name), "cannot read: " + input.error);
        return ExitStatus::Unusable;
    }
    SettingsCheck check = check_settings(shown_name(name), *input.bytes);
    // The policy must run before has_errors looks: under strict it turns the remaining warnings
    // into errors, and those have to fail the file too.
    apply_policy(policy, check.diagnostics);
    const bool failed = !check.table || has_errors(check.diagnostics);
    // Added before the failure return, so that the reasons for a failure reach the report as well
    // as the warnings of a success.
    report.insert(report.end(), check.diagnostics.begin(), check.diagnostics.end());
    if (failed)
        return ExitStatus::Failed;
    if (table)
        *table = check.table;
    return ExitStatus::Done;
}

} // namespace

// Relies on the numeric order of the enumerators: Failed (1) and Unusable (2) give Unusable.
// Reordering them would change the exit status of a run over several files.
ExitStatus worse(ExitStatus one, ExitStatus other) { return std::max(one, other); }

ExitStatus run_check(const CheckOptions& options, Report& report)
{
    ExitStatus status = ExitStatus::Done;
    // A file that fails does not stop the loop, so one run reports on all the files named.
    for (const std::string& file : options.files)
        status = worse(status, check_one(file, options.policy, report));
    return status;
}

ExitStatus run_build(const BuildOptions& options, Report& report)
{
    // Asked before the settings are read, so that a refused output costs no compile and mixes no
    // diagnostics with the refusal.
    if (std::string refusal = standard_output_refusal(options.output, OutputKind::Binary); !refusal.empty()) {
        add_problem(report, "qel", refusal);
        return ExitStatus::Unusable;
    }
    std::optional<QelTable> table;
    const ExitStatus status = check_one(options.settings, options.policy, report, &table);
    if (status != ExitStatus::Done)
        return status;
    // The table may be dereferenced here because check_one sets it whenever it returns Done, and
    // other statuses have returned above.
    const std::string_view bytes(reinterpret_cast<const char*>(table->data()), table->size());
    if (std::string failure = write_output(options.output, bytes, OutputKind::Binary); !failure.empty()) {
        add_problem(report, options.output == STANDARD_STREAM ? "<stdout>" : options.output, failure);
        return ExitStatus::Unusable;
    }
    return ExitStatus::Done;
}

ExitStatus run_dump(const DumpOptions& options, Report& report)
{
    const InputRead input = read_input(options.table);
    if (!input.bytes) {
        add_problem(report, shown_name(options.table), "cannot read: " + input.error);
        return ExitStatus::Unusable;
    }
    if (std::optional<TableProblem> problem = find_table_problem(*input.bytes)) {
        report.push_back({ shown_name(options.table), 0, 0, Severity::Error,
            "at byte offset " + std::to_string(problem->offset) + ": " + problem->text
                + "; no settings file compiles to this table",
            problem->name });
        return ExitStatus::Failed;
    }
    QelTable table;
    // The copy has no bound of its own: it depends on find_table_problem having turned away input
    // of another length than the table.
    std::copy(input.bytes->begin(), input.bytes->end(), table.begin());
    if (std::string failure = write_output(options.output, dump_settings(table), OutputKind::Text);
        !failure.empty()) {
        add_problem(report, options.output == STANDARD_STREAM ? "<stdout>" : options.output, failure);
        return ExitStatus::Unusable;
    }
    return ExitStatus::Done;
}

} // namespace qel::tool
