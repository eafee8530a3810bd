// Read-ahead on POSIX, and the whole-count read and write loops beneath every file operation.
#pragma once

#include "platform/buffered/buffered_read_ahead.h"

#include <cstddef>
#include <cstdint>

namespace qel {

// The system calls the read-ahead is made of.
struct PosixSource {
    using Handle = int;
    static std::int64_t read_once(int fd, std::uint8_t* buffer, std::size_t count);
    static std::int64_t move(int fd, std::int64_t offset, int method);
};

using ReadAhead = BufferedReadAhead<PosixSource>;

// Reads until count bytes are had or the host reports the end; a short read is not the end.
// Gives the count, or -1 when the first read already failed. Retries an interrupted call.
int read_whole(int fd, std::uint8_t* buffer, std::size_t count);
// Writes until every byte is placed or the host refuses; gives the count placed, or -1 when none was.
int write_whole(int fd, const std::uint8_t* buffer, std::size_t count);

} // namespace qel
