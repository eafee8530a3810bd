// The host's console output.
#include "platform/posix/host_console.h"

#include "platform/posix/kernel_call.h"

#include <cerrno>
#include <sys/syscall.h>

namespace qel {

void PosixConsole::write_bytes(int handle, const std::uint8_t* bytes, std::size_t count)
{
    // One write; an interrupted call is made again, any other failure is let go. Made in line:
    // through the C library's write, the example's 14 writes took 170 user instructions more.
    while (kernel::call(SYS_write, handle, bytes, count) == -EINTR) { }
}

} // namespace qel
