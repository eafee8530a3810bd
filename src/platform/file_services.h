// The seam through which the job reaches files: the handle operations, each failing with -1.
#pragma once

#include "common/cell.h"
#include "platform/line_end.h"

#include <cstdint>
#include <string_view>

namespace qel {

// Access modes of OPEN_FILE and methods of SEEK_FILE, as the old system numbered them.
constexpr int READ_ONLY = 0;
constexpr int WRITE_ONLY = 1;
constexpr int READ_WRITE = 2;

constexpr int FROM_START = 0;
constexpr int FROM_CURRENT = 1;
constexpr int FROM_END = 2;

// A window lent with the line found in it: the block holds length bytes read from the position
// (0 at the end of the file or after a failed read); line_end is the offset of the first CR that
// an LF follows within them, or -1 when there is none. Two pointers' worth, so that hosts that
// return such structs in registers do.
struct LentLine {
    constexpr LentLine(const std::uint8_t* lent, int bytes, int end)
        : block(lent)
        , length(static_cast<std::int16_t>(bytes))
        , line_end(static_cast<std::int16_t>(end))
    {
    }

    const std::uint8_t* block;
    std::int16_t length;
    std::int16_t line_end;
};

// File names are counted strings of 0 to 255 characters; a handle is never negative.
// Every operation answers FAILED (-1) on any refusal, keeps no error code and never retries.
// A read at the end of the file gives 0; a write that cannot place every byte gives the count it
// placed, not FAILED.
class FileServices {
public:
    virtual ~FileServices() = default;

    virtual int OPEN_FILE(std::string_view name, int access_mode) = 0;
    // Opens a file for writing that is empty from now on; what was there before the name is
    // replaced, at the latest when the handle is closed.
    virtual int CREATE_FILE(std::string_view name, int attribute) = 0;
    virtual int READ_FILE(int handle, std::uint8_t* buffer, int count) = 0;
    // Reads as READ_FILE does; a host that holds the bytes already may point block at them instead
    // of copying them into buffer. The block stays valid until the next operation on the handle.
    virtual int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block)
    {
        block = buffer;
        return READ_FILE(handle, buffer, count);
    }
    // Reads a window of count bytes as read_file_block does and finds the first CR LF in it. With
    // one, the position moves to just past its LF; without, it stays where the read left it. The
    // block stays valid until the next operation on the handle. A host that holds the bytes does
    // this in one step; here it is a read and a move back.
    virtual LentLine lend_line(int handle, std::uint8_t* buffer, int count);
    // Lends the bytes the host holds from the position on, without moving the position; a move
    // forward (SEEK_FILE from the current position) passes over those a reader used. A host that
    // reads ahead of a refill point first reads on until count bytes are held where the file has
    // them; one that holds a block at a time lends what is left of it. Gives their count, 0 when
    // none is held now (a line lent next may fetch more), or -1 from a host that holds no bytes of
    // its own, so that a reader asks it once, not for every line.
    virtual int lend_held(int /*handle*/, int /*count*/, const std::uint8_t*& /*block*/) { return -1; }
    virtual int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) = 0;
    // Gives the new position counted from the start of the file, or FAILED.
    virtual std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) = 0;
    virtual int CLOSE_FILE(int handle) = 0;
};

} // namespace qel
