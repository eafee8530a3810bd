// Read-ahead for files opened for reading: large reads from the host, small reads served from
// memory, and moves back within what was read, also on pipes that cannot be repositioned.
#pragma once

#include "platform/file_services.h"

#include <cstddef>
#include <cstdint>

namespace qel {

// Reads until count bytes are had or the host reports the end; a short read is not the end.
// Gives the count, or -1 when the first read already failed. Retries an interrupted call.
int read_whole(int fd, std::uint8_t* buffer, std::size_t count);
// Writes until every byte is placed or the host refuses; gives the count placed, or -1 when none was.
int write_whole(int fd, const std::uint8_t* buffer, std::size_t count);

class ReadAhead {
public:
    static constexpr std::size_t CAPACITY = std::size_t { 128 } * 1024;
    // Bytes kept before the position on each refill, so a move back of up to this many still works.
    // A lent block is at most this long too.
    static constexpr std::size_t LOOKBEHIND = 256;

    // One buffer of a small fixed pool, or nullptr when all are in use.
    static ReadAhead* take();
    void give_back();

    int read(int fd, std::uint8_t* buffer, std::size_t count);
    // Reads as read does, but lends the bytes where they lie in the buffer instead of copying them.
    int lend(int fd, std::size_t count, const std::uint8_t*& block)
    {
        if (count <= length_ - cursor_ && count <= LOOKBEHIND) {
            block = data_ + cursor_;
            cursor_ += count;
            return static_cast<int>(count);
        }
        // The last lines of a file: nothing more comes, so what is left is the block.
        if (at_end_ && count <= LOOKBEHIND) {
            const std::size_t part = count < length_ - cursor_ ? count : length_ - cursor_;
            block = data_ + cursor_;
            cursor_ += part;
            return static_cast<int>(part);
        }
        return lend_with_refill(fd, count, block);
    }

    // Lends a window as lend does and moves the position back to just past its first CR LF, so
    // that a line costs one call and no seek.
    LentLine lend_line(int fd, std::size_t count)
    {
        const std::uint8_t* block = nullptr;
        const int length = lend(fd, count, block);
        if (length <= 0)
            return { block, 0, -1 };
        const int line_end = find_line_end(block, length);
        if (line_end >= 0)
            cursor_ -= static_cast<std::size_t>(length - line_end - 2);
        return { block, length, line_end };
    }

    // Gives the new position, or -1.
    std::int64_t seek(int fd, std::int64_t offset, int method)
    {
        // The line reader's move back, within what was read, is the common case.
        if (method == 1 && offset <= 0 && static_cast<std::size_t>(-offset) <= cursor_) {
            cursor_ -= static_cast<std::size_t>(-offset);
            return start_ + static_cast<std::int64_t>(cursor_);
        }
        return seek_elsewhere(fd, offset, method);
    }

private:
    [[gnu::noinline]] int lend_with_refill(int fd, std::size_t count, const std::uint8_t*& block);
    [[gnu::noinline]] std::int64_t seek_elsewhere(int fd, std::int64_t offset, int method);
    std::int64_t refill(int fd);

    std::uint8_t* read_point_ = nullptr; // where the host's reads land, with room before it
    std::uint8_t* data_ = nullptr;       // the bytes held start here
    std::int64_t start_ = 0;             // file position of data_[0]
    std::size_t length_ = 0;             // bytes held
    std::size_t cursor_ = 0;             // the position, as an index into data_
    bool in_use_ = false;
    bool at_end_ = false; // the host said the file has no more; cleared by a move elsewhere
};

} // namespace qel
