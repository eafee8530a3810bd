// The system calls beneath the read-ahead and every other file operation.
#include "platform/posix/posix_read_ahead.h"

#include "platform/posix/kernel_files.h"

#include <cerrno>
#include <unistd.h>

namespace qel {

// Gives the shared read-ahead template its single reads and moves on a descriptor; the whole-count
// read goes through that template too, while the whole-count write loops here.
std::int64_t PosixSource::read_once(int fd, std::uint8_t* buffer, std::size_t count)
{
    for (;;) {
        const ssize_t got = kernel::read(fd, buffer, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Any method but 2 counts from the start, so a move relative to the position must arrive as an
// absolute offset.
std::int64_t PosixSource::move(int fd, std::int64_t offset, int method)
{
    return kernel::lseek(fd, offset, method == 2 ? SEEK_END : SEEK_SET);
}

int read_whole(int fd, std::uint8_t* buffer, std::size_t count)
{
    return qel::read_whole<PosixSource>(fd, buffer, count);
}

int write_whole(int fd, const std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const ssize_t put = kernel::write(fd, buffer + total, count - total);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that places nothing ends the loop, which could otherwise spin forever. If 100 of
        // 300 bytes are placed before an error, the result is 100, not -1.
        if (put <= 0)
            return total == 0 && put < 0 ? -1 : static_cast<int>(total);
        total += static_cast<std::size_t>(put);
    }
    return static_cast<int>(total);
}

} // namespace qel
