// A write past a file-size limit or into a closed pipe fails with an error instead of a signal.
#include "platform/posix/output_signals.h"

#include "platform/posix/kernel_signals.h"

#include <csignal>

namespace qel {

void ignore_output_signals()
{
    kernel_signals::set_action(SIGPIPE, kernel_signals::ignored(), nullptr);
    kernel_signals::set_action(SIGXFSZ, kernel_signals::ignored(), nullptr);
}

} // namespace qel
