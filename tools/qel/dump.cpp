// dump: the settings file is written only when the table is one the compiler can have made.
#include "qel/checked_input.h"
#include "qel/file_access.h"
#include "qel/table_dump.h"

#include <algorithm>

namespace qel::tool {

// Works in the order open, compare names, read, judge, write, so each failure returns before the
// output is touched.
ExitStatus run_dump(const DumpOptions& options, DiagnosticSink& output)
{
    HostFiles files;
    // Closes the handle on each return path. It keeps a reference to files, so files must be
    // declared first and thus destroyed last.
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
    // The one extra byte shows that an input is too long without reading the rest of it.
    std::uint8_t bytes[TABLE_SIZE + 1];
    const int got = read_up_to(files, input.handle, bytes, static_cast<int>(sizeof bytes));
    if (got < 0) {
        add_problem(output, shown, "cannot read");
        return ExitStatus::Unusable;
    }
    const std::string_view read(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(got));
    const bool longer = read.size() > TABLE_SIZE;
    const bool size_unknown = longer && !input.regular;
    // For a table of 195 bytes: a plain file of 500 reports its true size, 500; a pipe with as
    // much reports 195 and the flag that the real size is unknown; an input of 100 reports the 100
    // bytes read.
    const TableLength length { longer && input.regular ? input.size
            : size_unknown                             ? TABLE_SIZE
                                                       : read.size(),
        size_unknown };
    if (std::optional<TableProblem> problem = find_table_problem(read, length)) {
        Diagnostic diagnostic = raised(problem->name, 0, 0,
            "at byte offset " + std::to_string(problem->offset) + ": " + problem->text
                + "; no settings file compiles to this table");
        // raised leaves the file empty, and the diagnostic goes straight to the output, so the
        // name is filled in here.
        diagnostic.file = shown;
        output.add(std::move(diagnostic));
        return ExitStatus::Failed;
    }
    QelTable table;
    // Stays within the table only because find_table_problem has already rejected an input of the
    // wrong length.
    std::copy(read.begin(), read.end(), table.begin());
    // The settings text is complete in memory before write_output starts.
    if (std::string failure = write_output(options.output, dump_settings(table), OutputKind::Text);
        !failure.empty()) {
        add_problem(output, shown_output_name(options.output), failure);
        return ExitStatus::Unusable;
    }
    return ExitStatus::Done;
}

} // namespace qel::tool
