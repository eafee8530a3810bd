// check, build and dump. Nothing is written unless everything before the write succeeded.
#include "qel/commands.h"

#include "qel/break_guard.h"
#include "qel/file_access.h"
#include "qel/settings_check.h"
#include "qel/table_dump.h"

#include <algorithm>

namespace qel::tool {

namespace {

void add_problem(DiagnosticSink& output, const std::string& file, std::string text)
{
    output.add({ file, 0, 0, Severity::Error, std::move(text), "" });
}

// Checks one settings file; the table is set when it compiles and passes the policy.
ExitStatus check_one(const std::string& name, const WarningPolicy& policy, DiagnosticSink& output,
    std::optional<QelTable>* table = nullptr, const std::string* output_name = nullptr)
{
    HostFiles files;
    const Input input(files, name);
    if (input.handle < 0) {
        add_problem(output, shown_input_name(name), "cannot read: " + input.error);
        return ExitStatus::Unusable;
    }
    if (output_name) {
        if (std::string refusal = same_file_refusal(input, name, *output_name); !refusal.empty()) {
            add_problem(output, "qel", refusal);
            return ExitStatus::Unusable;
        }
    }
    PolicySink filtered(policy, output);
    const CompiledSettings compiled = compile_settings(shown_input_name(name), files, input.handle, filtered);
    if (!compiled.read_error.empty()) {
        add_problem(output, shown_input_name(name), "cannot read: " + compiled.read_error);
        return ExitStatus::Unusable;
    }
    if (!compiled.table || filtered.errors != 0)
        return ExitStatus::Failed;
    if (table)
        *table = compiled.table;
    return ExitStatus::Done;
}

} // namespace

ExitStatus worse(ExitStatus one, ExitStatus other) { return std::max(one, other); }

ExitStatus run_check(const CheckOptions& options, DiagnosticSink& output)
{
    ExitStatus status = ExitStatus::Done;
    for (const std::string& file : options.files)
        status = worse(status, check_one(file, options.policy, output));
    return status;
}

ExitStatus run_build(const BuildOptions& options, DiagnosticSink& output)
{
    if (std::string refusal = standard_output_refusal(options.output, OutputKind::Binary); !refusal.empty()) {
        add_problem(output, "qel", refusal);
        return ExitStatus::Unusable;
    }
    // From before the compile: a break must end the tool, and during the write leave no staged file.
    const BreakGuard breaks;
    std::optional<QelTable> table;
    const ExitStatus status = check_one(options.settings, options.policy, output, &table, &options.output);
    if (status != ExitStatus::Done)
        return status;
    const std::string_view bytes(reinterpret_cast<const char*>(table->data()), table->size());
    if (std::string failure = write_output(options.output, bytes, OutputKind::Binary); !failure.empty()) {
        add_problem(output, shown_output_name(options.output), failure);
        return ExitStatus::Unusable;
    }
    return ExitStatus::Done;
}

ExitStatus run_dump(const DumpOptions& options, DiagnosticSink& output)
{
    HostFiles files;
    const Input input(files, options.table);
    const std::string shown = shown_input_name(options.table);
    if (input.handle < 0) {
        add_problem(output, shown, "cannot read: " + input.error);
        return ExitStatus::Unusable;
    }
    if (std::string refusal = same_file_refusal(input, options.table, options.output); !refusal.empty()) {
        add_problem(output, "qel", refusal);
        return ExitStatus::Unusable;
    }
    std::uint8_t bytes[TABLE_SIZE + 1];
    const int got = read_up_to(files, input.handle, bytes, static_cast<int>(sizeof bytes));
    if (got < 0) {
        add_problem(output, shown, "cannot read");
        return ExitStatus::Unusable;
    }
    const std::string_view read(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(got));
    const bool longer = read.size() > TABLE_SIZE;
    const bool size_unknown = longer && !input.regular;
    const TableLength length { longer && input.regular ? input.size
            : size_unknown                             ? TABLE_SIZE
                                                       : read.size(),
        size_unknown };
    if (std::optional<TableProblem> problem = find_table_problem(read, length)) {
        output.add({ shown, 0, 0, Severity::Error,
            "at byte offset " + std::to_string(problem->offset) + ": " + problem->text
                + "; no settings file compiles to this table",
            problem->name });
        return ExitStatus::Failed;
    }
    QelTable table;
    std::copy(read.begin(), read.end(), table.begin());
    if (std::string failure = write_output(options.output, dump_settings(table), OutputKind::Text);
        !failure.empty()) {
        add_problem(output, shown_output_name(options.output), failure);
        return ExitStatus::Unusable;
    }
    return ExitStatus::Done;
}

} // namespace qel::tool
