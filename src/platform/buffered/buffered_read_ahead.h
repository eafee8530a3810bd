// Read-ahead for files opened for reading, for the hosts whose system reads any count: large reads
// from the system, the line reader's short reads and moves back served from memory, also on pipes
// that cannot be repositioned. Each host names its system's read and move in a Source.
#pragma once

#include "platform/file_services.h"
#include "platform/line_end.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel {

// What a Source gives: Source::Handle; Source::read_once(handle, buffer, count), one read of the
// system with its count, 0 at the end or -1 (an interrupted read made again); and
// Source::move(handle, offset, method), the new position or -1, for method 0 (offset from the
// start) and 2 (offset from the end).
template <typename Source> class BufferedReadAhead {
public:
    using Handle = typename Source::Handle;
    static constexpr std::size_t CAPACITY = std::size_t { 128 } * 1024;
    // Bytes kept before the position on each refill, so a move back of up to this many still works.
    // A lent block is at most this long too.
    static constexpr std::size_t LOOKBEHIND = 256;

    // One buffer of a small fixed pool, or nullptr when all are in use.
    static BufferedReadAhead* take()
    {
        for (std::size_t k = 0; k < POOL_SIZE; ++k) {
            BufferedReadAhead& buffer = pool_[k];
            if (!buffer.in_use_) {
                buffer.in_use_ = true;
                buffer.start_ = 0;
                buffer.read_point_ = storage_[k].bytes + PAGE;
                buffer.data_ = buffer.read_point_;
                buffer.length_ = buffer.cursor_ = 0;
                buffer.at_end_ = false;
                return &buffer;
            }
        }
        return nullptr;
    }
    void give_back() { in_use_ = false; }

    int read(Handle handle, std::uint8_t* buffer, std::size_t count)
    {
        std::size_t copied = 0;
        while (copied < count) {
            if (cursor_ == length_) {
                const std::int64_t got = refill(handle);
                if (got < 0 && copied == 0)
                    return -1;
                if (got <= 0)
                    break;
            }
            const std::size_t part = std::min(count - copied, length_ - cursor_);
            std::memcpy(buffer + copied, data_ + cursor_, part);
            cursor_ += part;
            copied += part;
        }
        return static_cast<int>(copied);
    }

    // Reads as read does, but lends the bytes where they lie in the buffer instead of copying them.
    int lend(Handle handle, std::size_t count, const std::uint8_t*& block)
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
        return lend_with_refill(handle, count, block);
    }

    // Lends a window as lend does and moves the position back to just past its first CR LF, so
    // that a line costs one call and no seek.
    LentLine lend_line(Handle handle, std::size_t count)
    {
        const std::uint8_t* block = nullptr;
        const int length = lend(handle, count, block);
        if (length <= 0)
            return { block, 0, -1 };
        const int line_end = find_line_end(block, length);
        if (line_end >= 0)
            cursor_ -= static_cast<std::size_t>(length - line_end - 2);
        return { block, length, line_end };
    }

    // Lends what is held from the position on, topped up to count bytes where the file has them,
    // without moving the position. Gives the count held, or -1.
    int lend_held(Handle handle, std::size_t count, const std::uint8_t*& block)
    {
        count = std::min(count, LOOKBEHIND);
        if (!top_up(handle, count))
            return -1;
        block = data_ + cursor_;
        return static_cast<int>(length_ - cursor_);
    }

    // Gives the new position, or -1.
    std::int64_t seek(Handle handle, std::int64_t offset, int method)
    {
        // The common cases stay within what is held: the line reader's move back, and the block
        // pass's move over the lines it judged.
        if (method == 1 && offset >= -static_cast<std::int64_t>(cursor_)
            && offset <= static_cast<std::int64_t>(length_ - cursor_)) {
            cursor_ = static_cast<std::size_t>(static_cast<std::int64_t>(cursor_) + offset);
            return start_ + static_cast<std::int64_t>(cursor_);
        }
        return seek_elsewhere(handle, offset, method);
    }

private:
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t POOL_SIZE = 2;
    // The room before a read point holds the bytes kept on a refill: at most a look-behind and a
    // block not yet read.
    static_assert(2 * LOOKBEHIND <= PAGE);

    // The buffers' storage lies apart from their state, in zero-filled memory that no start-up
    // code writes: a page of it is touched only once a file is read into it. Systems copy fastest
    // into whole, aligned pages, so each read point is the start of a page, with the kept room
    // before it.
    struct alignas(PAGE) Storage {
        std::uint8_t bytes[PAGE + CAPACITY];
    };
    inline static Storage storage_[POOL_SIZE];
    inline static BufferedReadAhead pool_[POOL_SIZE];

    // Reads on until count bytes are held from the position or the file has no more, as a copying
    // read would; false when a read failed with nothing held.
    bool top_up(Handle handle, std::size_t count)
    {
        while (length_ - cursor_ < count) {
            const std::int64_t got = refill(handle);
            if (got < 0 && length_ == cursor_)
                return false;
            if (got <= 0)
                break;
        }
        return true;
    }

    [[gnu::noinline]] int lend_with_refill(Handle handle, std::size_t count, const std::uint8_t*& block)
    {
        count = std::min(count, LOOKBEHIND);
        if (!top_up(handle, count))
            return -1;
        const std::size_t part = std::min(count, length_ - cursor_);
        block = data_ + cursor_;
        cursor_ += part;
        return static_cast<int>(part);
    }

    [[gnu::noinline]] std::int64_t seek_elsewhere(Handle handle, std::int64_t offset, int method)
    {
        const std::int64_t target = method == 0 ? offset : start_ + static_cast<std::int64_t>(cursor_) + offset;
        if (method != 2 && target >= start_ && target <= start_ + static_cast<std::int64_t>(length_)) {
            cursor_ = static_cast<std::size_t>(target - start_);
            return target;
        }
        if (method < 0 || method > 2 || (method != 2 && target < 0))
            return -1;
        const std::int64_t position
            = method == 2 ? Source::move(handle, offset, 2) : Source::move(handle, target, 0);
        if (position < 0)
            return -1;
        start_ = position;
        length_ = cursor_ = 0;
        at_end_ = false;
        return position;
    }

    std::int64_t refill(Handle handle)
    {
        // The last lines of a file are each read with fewer bytes left than a block; asking the
        // system again for every one of them would cost a call per line, and moving what is held
        // would make room for bytes that do not come.
        if (at_end_)
            return 0;
        // What is not yet read stays, and so do the bytes just before it, moved to end where the
        // system's read begins. Held bytes that all start at the read point stay where they are and
        // the system reads after them: a file shorter than a read is then asked once more for its
        // end without touching the room before the read point.
        const std::size_t first_kept = cursor_ - std::min(cursor_, LOOKBEHIND);
        std::uint8_t* destination = read_point_;
        if (first_kept == 0 && data_ == read_point_ && length_ < CAPACITY) {
            destination = read_point_ + length_;
        } else {
            const std::size_t kept = length_ - first_kept;
            std::memmove(read_point_ - kept, data_ + first_kept, kept);
            data_ = read_point_ - kept;
            start_ += static_cast<std::int64_t>(first_kept);
            length_ = kept;
            cursor_ -= first_kept;
        }
        const std::size_t room = static_cast<std::size_t>(read_point_ + CAPACITY - destination);
        const std::int64_t got = Source::read_once(handle, destination, room);
        if (got > 0)
            length_ += static_cast<std::size_t>(got);
        at_end_ = got == 0;
        return got;
    }

    std::uint8_t* read_point_ = nullptr; // where the system's reads land, with room before it
    std::uint8_t* data_ = nullptr;       // the bytes held start here
    std::int64_t start_ = 0;             // file position of data_[0]
    std::size_t length_ = 0;             // bytes held
    std::size_t cursor_ = 0;             // the position, as an index into data_
    bool in_use_ = false;
    bool at_end_ = false; // the system said the file has no more; cleared by a move elsewhere
};

// Reads through the Source until count bytes are had or the system reports the end; a short read
// is not the end. Gives the count, or -1 when the first read already failed.
template <typename Source> int read_whole(typename Source::Handle handle, std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const std::int64_t got = Source::read_once(handle, buffer + total, count - total);
        if (got < 0)
            return total == 0 ? -1 : static_cast<int>(total);
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<int>(total);
}

} // namespace qel
