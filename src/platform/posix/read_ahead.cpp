// Read-ahead buffers and the whole-count read and write loops beneath every file operation.
#include "platform/posix/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace qel {

namespace {

constexpr std::size_t PAGE = 4096;

// The buffers' storage lies apart from their state, in zero-filled memory that no start-up code
// writes: a page of it is touched only once a file is read into it. The host copies fastest into
// whole, aligned pages, so each read point is the start of a page, with the kept room before it.
struct alignas(PAGE) Storage {
    std::uint8_t bytes[PAGE + ReadAhead::CAPACITY];
};
// The room before a read point holds the bytes kept on a refill: at most a look-behind and a
// block not yet read.
static_assert(2 * ReadAhead::LOOKBEHIND <= PAGE);

Storage storage[2];
ReadAhead pool[2];

} // namespace

int read_whole(int fd, std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const ssize_t got = ::read(fd, buffer + total, count - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return total == 0 ? -1 : static_cast<int>(total);
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<int>(total);
}

int write_whole(int fd, const std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const ssize_t put = ::write(fd, buffer + total, count - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return total == 0 && put < 0 ? -1 : static_cast<int>(total);
        total += static_cast<std::size_t>(put);
    }
    return static_cast<int>(total);
}

ReadAhead* ReadAhead::take()
{
    for (std::size_t k = 0; k < std::size(pool); ++k) {
        ReadAhead& buffer = pool[k];
        if (!buffer.in_use_) {
            buffer.in_use_ = true;
            buffer.start_ = 0;
            buffer.read_point_ = storage[k].bytes + PAGE;
            buffer.data_ = buffer.read_point_;
            buffer.length_ = buffer.cursor_ = 0;
            buffer.at_end_ = false;
            return &buffer;
        }
    }
    return nullptr;
}

void ReadAhead::give_back() { in_use_ = false; }

std::int64_t ReadAhead::refill(int fd)
{
    // The last lines of a file are each read with fewer bytes left than a block; asking the host
    // again for every one of them would cost a call per line, and moving what is held would make
    // room for bytes that do not come.
    if (at_end_)
        return 0;
    // What is not yet read stays, and so do the bytes just before it, moved to end where the
    // host's read begins. Held bytes that all start at the read point stay where they are and the
    // host reads after them: a file shorter than a read is then asked once more for its end
    // without touching the room before the read point.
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
    for (;;) {
        const ssize_t got = ::read(fd, destination, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0)
            length_ += static_cast<std::size_t>(got);
        at_end_ = got == 0;
        return got;
    }
}

int ReadAhead::read(int fd, std::uint8_t* buffer, std::size_t count)
{
    std::size_t copied = 0;
    while (copied < count) {
        if (cursor_ == length_) {
            const std::int64_t got = refill(fd);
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

int ReadAhead::lend_with_refill(int fd, std::size_t count, const std::uint8_t*& block)
{
    count = std::min(count, LOOKBEHIND);
    // Top up until the block is whole or the file has no more, as a copying read would.
    while (length_ - cursor_ < count) {
        const std::int64_t got = refill(fd);
        if (got < 0 && length_ == cursor_)
            return -1;
        if (got <= 0)
            break;
    }
    const std::size_t part = std::min(count, length_ - cursor_);
    block = data_ + cursor_;
    cursor_ += part;
    return static_cast<int>(part);
}

std::int64_t ReadAhead::seek_elsewhere(int fd, std::int64_t offset, int method)
{
    const std::int64_t target = method == 0 ? offset : start_ + static_cast<std::int64_t>(cursor_) + offset;
    if (method != 2 && target >= start_ && target <= start_ + static_cast<std::int64_t>(length_)) {
        cursor_ = static_cast<std::size_t>(target - start_);
        return target;
    }
    const off_t position = method == 2 ? ::lseek(fd, offset, SEEK_END) : ::lseek(fd, target, SEEK_SET);
    if (position < 0)
        return -1;
    start_ = position;
    length_ = cursor_ = 0;
    at_end_ = false;
    return position;
}

} // namespace qel
