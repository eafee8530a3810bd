// qel: explains settings files, builds tables, compares and explains them, and reads them back.
#include "platform/posix/output_signals.h"
#include "qel/command_line.h"
#include "qel/streams.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    // A table write cut short by a file-size limit must fail and leave the old table, as in qelset.
    qel::ignore_output_signals();
    // A reader that stops early ends the tool quietly by the signal, as it ends cat and grep; where
    // the signal is blocked (a parent's mask is inherited), the write's EPIPE says the same.
    std::signal(SIGPIPE, SIG_DFL);
    qel::tool::buffer_diagnostics(::isatty(STDERR_FILENO));
    return qel::tool::finish_streams(
        static_cast<int>(qel::tool::run_command_line(argc, argv)), [] { return errno == EPIPE; });
}
