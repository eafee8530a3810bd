// qel: explains settings files, builds tables, compares and explains them, and reads them back.
#include "platform/posix/output_signals.h"
#include "qel/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Diagnostics come one at a time, sometimes millions of them: written in blocks, not a call each,
// unless someone is watching them come.
char error_buffer[1 << 16];

} // namespace

int main(int argc, char** argv)
{
    // A table write cut short by a file-size limit must fail and leave the old table, as in qelset.
    qel::ignore_output_signals();
    if (!::isatty(STDERR_FILENO))
        std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
    auto status = static_cast<int>(qel::tool::run_command_line(argc, argv));
    // Output that did not reach its file is a failure, as in the usual command-line tools.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "qel: error: cannot write standard output: %s\n", std::strerror(errno));
        status = 2;
    }
    std::fflush(stderr);
    return status;
}
