// The host's console output.
#include "platform/posix/host_console.h"

#include <cerrno>
#include <unistd.h>

namespace qel {

void PosixConsole::write_bytes(int handle, const std::uint8_t* bytes, std::size_t count)
{
    // One write; an interrupted call is made again, any other failure is let go.
    while (::write(handle, bytes, count) < 0 && errno == EINTR) { }
}

} // namespace qel
