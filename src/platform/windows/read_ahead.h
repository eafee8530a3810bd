// Read-ahead for files opened for reading on Windows: large reads from the system, the line
// reader's short reads and moves back served from memory, also on pipes that cannot be positioned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace qel::windows {

// Reads until count bytes are had or the system reports the end; a short read is not the end, and
// a pipe whose writer has gone is. Gives the count, or -1 when the first read already failed.
int read_whole(HANDLE handle, std::uint8_t* buffer, std::size_t count);
// Writes until every byte is placed or the system refuses; gives the count placed, or -1 when none was.
int write_whole(HANDLE handle, const std::uint8_t* buffer, std::size_t count);

class ReadAhead {
public:
    static constexpr std::size_t CAPACITY = std::size_t { 64 } * 1024;
    // Bytes kept before the position on each refill, so that a move back of up to this many still
    // works; a lent block is at most this long too.
    static constexpr std::size_t LOOKBEHIND = 256;

    // One buffer of a small fixed pool, or nullptr when all are in use.
    static ReadAhead* take();
    void give_back() { in_use_ = false; }

    int read(HANDLE handle, std::uint8_t* buffer, std::size_t count);
    // Reads as read does, but lends the bytes where they lie instead of copying them.
    int lend(HANDLE handle, std::size_t count, const std::uint8_t*& block);
    // Gives the new position, or -1.
    std::int64_t seek(HANDLE handle, std::int64_t offset, int method);

private:
    // Keeps the look-behind and what is not yet read, then reads a block after them; gives the
    // count read, 0 at the end, -1 on failure.
    int refill(HANDLE handle);

    // At most a look-behind and less than a look-behind not yet read are kept on a refill.
    std::uint8_t bytes_[2 * LOOKBEHIND + CAPACITY];
    std::int64_t start_ = 0; // the file position of bytes_[0]
    std::size_t length_ = 0; // bytes held
    std::size_t cursor_ = 0; // the position, as an index into bytes_
    bool at_end_ = false;
    bool in_use_ = false;
};

} // namespace qel::windows
