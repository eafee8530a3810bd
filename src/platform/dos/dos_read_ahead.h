// The settings file's read-ahead: 32 KB read from DOS at a time into the free part of the
// program's segment (in the data area once start-up has moved there), lines lent where they lie.
#pragma once

#include "platform/file_services.h"

#include <cstdint>

namespace qel::dos {

class ReadAhead {
public:
    // Bytes DOS reads at a time, and bytes kept before the position on each refill, so that the
    // line reader's move back (at most one window) stays within what is held.
    static constexpr int BLOCK = 0x8000;
    static constexpr int LOOKBEHIND = 256;

    // Serves the handle until it is released; false when the buffer serves another already.
    bool attach(int handle);
    void release() { handle_ = -1; }
    bool serves(int handle) const { return handle >= 0 && handle == handle_; }

    int read(std::uint8_t* buffer, int count);
    int lend(int count, const std::uint8_t*& block)
    {
        if (count > length_ - cursor_ && !refill(count))
            return -1;
        if (count > length_ - cursor_)
            count = length_ - cursor_;
        block = data_ + cursor_;
        cursor_ += count;
        return count;
    }
    // Lends a window as lend does and moves the position back to just past its first CR LF, so
    // that a line costs one call and no seek. Inline in the host's one per-line call: REPNE SCASB
    // finds the first LF, and where a CR comes just before it (as it does on every usual line)
    // that is the line's end. DS = ES and the direction flag is clear throughout the program.
    [[gnu::always_inline]] LentLine lend_line(int count)
    {
        if (count > length_ - cursor_) [[unlikely]]
            return lend_line_searched(count);
        const std::uint8_t* const block = data_ + cursor_;
        const std::uint8_t* after = block;
        unsigned left = static_cast<unsigned>(count);
        bool found;
        asm("repne scasb"
            : "+D"(after), "+c"(left), "=@ccz"(found)
            : "a"(LINE_FEED), "m"(*reinterpret_cast<const std::uint8_t(*)[LOOKBEHIND]>(block)));
        const int line_end = static_cast<int>(after - block) - 2;
        if (found && line_end >= 0 && after[-2] == CARRIAGE_RETURN) [[likely]] {
            cursor_ = static_cast<int>(after - data_);
            return { block, count, line_end };
        }
        return lend_line_searched(count);
    }
    // Every byte held from the position on, which stays; nothing is read from DOS.
    int lend_held(const std::uint8_t*& block) const
    {
        block = data_ + cursor_;
        return length_ - cursor_;
    }
    std::int32_t seek(std::int32_t offset, int method)
    {
        // The common cases stay within what is held: the line reader's move back, and the block
        // pass's move over the lines it judged.
        if (method == 1 && offset >= -cursor_ && offset <= length_ - cursor_) {
            cursor_ += offset;
            return start_ + cursor_;
        }
        return seek_elsewhere(offset, method);
    }

private:
    // The window reaches past what is held, or its first LF has no CR before it.
    [[gnu::noinline]] LentLine lend_line_searched(int count);
    // Reads more once fewer than wanted bytes are held; false when nothing is held and DOS
    // refused the read.
    bool refill(int wanted);
    std::int32_t seek_elsewhere(std::int32_t offset, int method);

    int handle_ = -1;
    std::uint8_t* data_ = nullptr; // the buffer, between the zeroed storage and the stack
    std::int32_t start_ = 0;       // file position of data_[0]
    int length_ = 0;               // bytes held
    int cursor_ = 0;               // the position, as an index into data_
    bool piecemeal_ = false;       // a block was refused: reads of what the next line needs
    bool refused_ = false;         // such a read was refused too: nothing more is read
};

} // namespace qel::dos
