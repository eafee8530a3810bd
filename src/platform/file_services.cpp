// The seam's own way of lending a line, for hosts and wrappers that hold no bytes of their own.
#include "platform/file_services.h"

namespace qel {

LentLine FileServices::lend_line(int handle, std::uint8_t* buffer, int count)
{
    const std::uint8_t* block = buffer;
    const int length = read_file_block(handle, buffer, count, block);
    if (length <= 0)
        return { block, 0, -1 };
    const int line_end = find_line_end(block, length);
    if (line_end >= 0)
        SEEK_FILE(handle, line_end + 2 - length, FROM_CURRENT);
    return { block, length, line_end };
}

} // namespace qel
