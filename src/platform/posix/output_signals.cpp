// A write past a file-size limit or into a closed pipe fails with an error instead of a signal.
#include "platform/posix/output_signals.h"

#include <csignal>

namespace qel {

void ignore_output_signals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace qel
