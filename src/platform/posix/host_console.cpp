// The host's console output and program ending.
#include "platform/posix/host_console.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace qel {

void HostConsole::write_bytes(int handle, const std::uint8_t* bytes, std::size_t count)
{
    // One write; an interrupted call is made again, any other failure is let go.
    while (::write(handle, bytes, count) < 0 && errno == EINTR) { }
}

void HostEnding::exit_program(int code) { ::_exit(code); }

void ignore_output_signals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace qel
