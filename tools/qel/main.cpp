// qel: explains settings files, builds tables and reads them back. Diagnostics are printed here.
#include "platform/posix/host_console.h"
#include "qel/command_line.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // A table write cut short by a file-size limit must fail and leave the old table, as in qelset.
    qel::ignore_output_signals();
    qel::tool::Report report;
    const qel::tool::ExitStatus status = qel::tool::run_command_line(argc, argv, report);
    for (const qel::tool::Diagnostic& diagnostic : report)
        std::fprintf(stderr, "%s\n", qel::tool::format_diagnostic(diagnostic).c_str());
    return static_cast<int>(status);
}
