// build: the table is written only when the settings file compiled and passed the policy.
#include "qel/break_guard.h"
#include "qel/checked_input.h"
#include "qel/file_access.h"

namespace qel::tool {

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

} // namespace qel::tool
