// Refills and moves of the read-ahead. The file position DOS keeps is always start_ + length_.
#include "platform/dos/dos_read_ahead.h"

#include "platform/dos/dos_calls.h"

#include <cstring>

extern "C" std::uint8_t __read_ahead_start[];
extern "C" std::uint8_t __read_ahead_end[];

namespace qel::dos {

namespace {

int read_from_dos(int handle, std::uint8_t* buffer, int count)
{
    DosRegisters r;
    r.ax = function(0x3F);
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(count);
    r.dx = near_address(buffer);
    return call_dos(r) ? -1 : r.ax;
}

} // namespace

bool ReadAhead::attach(int handle)
{
    if (handle_ >= 0)
        return false;
    handle_ = handle;
    data_ = __read_ahead_start;
    start_ = 0;
    length_ = cursor_ = 0;
    piecemeal_ = refused_ = false;
    return true;
}

int ReadAhead::read(std::uint8_t* buffer, int count)
{
    const std::uint8_t* block = nullptr;
    const int got = lend(count, block);
    if (got > 0)
        std::memcpy(buffer, block, static_cast<unsigned>(got));
    return got;
}

// What the inline path leaves: a window that reaches past what is held (read more, then lend
// what there is), or one whose first LF has no CR before it.
LentLine ReadAhead::lend_line_searched(int count)
{
    const std::uint8_t* block = nullptr;
    const int length = lend(count, block);
    if (length <= 0)
        return { block, 0, -1 };
    const int line_end = find_line_end(block, length);
    if (line_end >= 0)
        cursor_ -= length - line_end - 2;
    return { block, length, line_end };
}

bool ReadAhead::refill(int wanted)
{
    // Keep the look-behind and what is held ahead, at the front; the block goes after them.
    const int keep_from = cursor_ > LOOKBEHIND ? cursor_ - LOOKBEHIND : 0;
    std::memmove(data_, data_ + keep_from, static_cast<unsigned>(length_ - keep_from));
    start_ += keep_from;
    length_ -= keep_from;
    cursor_ -= keep_from;
    const int capacity = static_cast<int>(__read_ahead_end - __read_ahead_start);
    while (length_ - cursor_ < wanted && !refused_) {
        // A block refused (a bad sector in it, answered with Fail) may lie past all the run
        // needs: from then on only what the next line needs is asked for. Once that is refused
        // too nothing more is asked, lest DOS put the same error to the user for every line.
        const int ask = piecemeal_ ? wanted - (length_ - cursor_) : BLOCK;
        if (length_ + ask > capacity)
            break;
        const int got = read_from_dos(handle_, data_ + length_, ask);
        if (got < 0) {
            refused_ = piecemeal_;
            piecemeal_ = true;
        } else if (got == 0) {
            break;
        } else {
            length_ += got;
        }
    }
    return length_ > cursor_ || !refused_;
}

std::int32_t ReadAhead::seek_elsewhere(std::int32_t offset, int method)
{
    DosRegisters r;
    std::int32_t target = offset;
    if (method == 1) {
        target += start_ + cursor_;
        method = 0;
    }
    r.ax = function(0x42, static_cast<std::uint8_t>(method));
    r.bx = static_cast<std::uint16_t>(handle_);
    r.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(target) >> 16);
    r.dx = static_cast<std::uint16_t>(target);
    if (call_dos(r))
        return -1;
    start_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.dx) << 16 | r.ax);
    length_ = cursor_ = 0;
    return start_;
}

} // namespace qel::dos
