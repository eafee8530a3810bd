// Read-ahead buffers and the whole-count read and write loops beneath every file operation.
#include "platform/windows/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace qel::windows {

namespace {

ReadAhead pool[2];

constexpr DWORD MOST_AT_ONCE = 1u << 30;

// One system read: the count, 0 at the end (a pipe whose writer has gone included), -1 on failure.
int read_once(HANDLE handle, std::uint8_t* buffer, std::size_t count)
{
    DWORD got = 0;
    if (::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(count, MOST_AT_ONCE)), &got, nullptr))
        return static_cast<int>(got);
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

} // namespace

int read_whole(HANDLE handle, std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const int got = read_once(handle, buffer + total, count - total);
        if (got < 0)
            return total == 0 ? -1 : static_cast<int>(total);
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<int>(total);
}

int write_whole(HANDLE handle, const std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        DWORD put = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count - total, MOST_AT_ONCE));
        const bool done = ::WriteFile(handle, buffer + total, asked, &put, nullptr);
        total += put;
        if (!done)
            return total == 0 ? -1 : static_cast<int>(total);
        if (put == 0)
            break;
    }
    return static_cast<int>(total);
}

ReadAhead* ReadAhead::take()
{
    for (ReadAhead& buffer : pool) {
        if (!buffer.in_use_) {
            buffer.in_use_ = true;
            buffer.start_ = 0;
            buffer.length_ = buffer.cursor_ = 0;
            buffer.at_end_ = false;
            return &buffer;
        }
    }
    return nullptr;
}

int ReadAhead::refill(HANDLE handle)
{
    const std::size_t first_kept = cursor_ - std::min(cursor_, LOOKBEHIND);
    std::memmove(bytes_, bytes_ + first_kept, length_ - first_kept);
    start_ += static_cast<std::int64_t>(first_kept);
    length_ -= first_kept;
    cursor_ -= first_kept;
    // The last lines of a file are each read with fewer bytes left than a block; asking the system
    // again for every one of them would cost a call per line.
    if (at_end_)
        return 0;
    const int got = read_once(handle, bytes_ + length_, CAPACITY);
    if (got > 0)
        length_ += static_cast<std::size_t>(got);
    at_end_ = got == 0;
    return got;
}

int ReadAhead::read(HANDLE handle, std::uint8_t* buffer, std::size_t count)
{
    std::size_t copied = 0;
    while (copied < count) {
        if (cursor_ == length_) {
            const int got = refill(handle);
            if (got < 0 && copied == 0)
                return -1;
            if (got <= 0)
                break;
        }
        const std::size_t part = std::min(count - copied, length_ - cursor_);
        std::memcpy(buffer + copied, bytes_ + cursor_, part);
        cursor_ += part;
        copied += part;
    }
    return static_cast<int>(copied);
}

int ReadAhead::lend(HANDLE handle, std::size_t count, const std::uint8_t*& block)
{
    count = std::min(count, LOOKBEHIND);
    // Topped up until the block is whole or the file has no more, as a copying read would be.
    while (length_ - cursor_ < count) {
        const int got = refill(handle);
        if (got < 0 && length_ == cursor_)
            return -1;
        if (got <= 0)
            break;
    }
    const std::size_t part = std::min(count, length_ - cursor_);
    block = bytes_ + cursor_;
    cursor_ += part;
    return static_cast<int>(part);
}

std::int64_t ReadAhead::seek(HANDLE handle, std::int64_t offset, int method)
{
    const std::int64_t here = start_ + static_cast<std::int64_t>(cursor_);
    const std::int64_t target = method == 0 ? offset : here + offset;
    // The line reader's move back, within what was read, is the common case.
    if (method != 2 && target >= start_ && target <= start_ + static_cast<std::int64_t>(length_)) {
        cursor_ = static_cast<std::size_t>(target - start_);
        return target;
    }
    if (method < 0 || method > 2 || (method != 2 && target < 0))
        return -1;
    LARGE_INTEGER distance, position;
    distance.QuadPart = method == 2 ? offset : target;
    if (!::SetFilePointerEx(handle, distance, &position, method == 2 ? FILE_END : FILE_BEGIN))
        return -1;
    start_ = position.QuadPart;
    length_ = cursor_ = 0;
    at_end_ = false;
    return position.QuadPart;
}

} // namespace qel::windows
