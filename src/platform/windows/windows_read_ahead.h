// Read-ahead on Windows, and the whole-count read and write loops beneath every file operation.
#pragma once

#include "platform/buffered/buffered_read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace qel::windows {

// The system calls the read-ahead is made of.
struct WindowsSource {
    using Handle = HANDLE;
    // A pipe whose writer has gone is at its end.
    static std::int64_t read_once(HANDLE handle, std::uint8_t* buffer, std::size_t count);
    static std::int64_t move(HANDLE handle, std::int64_t offset, int method);
};

using ReadAhead = BufferedReadAhead<WindowsSource>;

// Reads until count bytes are had or the system reports the end; a short read is not the end, and
// a pipe whose writer has gone is. Gives the count, or -1 when the first read already failed.
int read_whole(HANDLE handle, std::uint8_t* buffer, std::size_t count);
// Writes until every byte is placed or the system refuses; gives the count placed, or -1 when none was.
int write_whole(HANDLE handle, const std::uint8_t* buffer, std::size_t count);

} // namespace qel::windows
