// The line reader: one CR LF line per call, read through a 255-byte window, and a line's first token.
#pragma once

#include "platform/file_services.h"

#include <cstdint>
#include <string_view>

namespace qel {

// The window: a line and its CR LF must lie within one block of this many bytes.
constexpr int LINE_WINDOW = 255;
constexpr int LONGEST_LINE = LINE_WINDOW - 2;

// Byte 0 holds the length of the line found, bytes 1 to 255 the block read from the file, unless
// the host lent its own copy of the block, which then serves until the next read.
struct LineBuffer {
    std::uint8_t bytes[256];
    const std::uint8_t* block = bytes + 1;

    std::string_view text() const { return { reinterpret_cast<const char*>(block), bytes[0] }; }
};

// What one call saw: whether a line was found, and how many bytes the block held.
struct LineRead {
    bool found;
    int block_length;
};

// The host's answer to the one call a line, kept in the buffer.
inline LineRead take_lent_line(LineBuffer& line, const LentLine& lent)
{
    line.block = lent.block;
    line.bytes[0] = static_cast<std::uint8_t>(lent.line_end < 0 ? 0 : lent.line_end);
    return { lent.line_end >= 0, lent.length };
}

// Reads the next line into the buffer, or lends it where the host holds it. Without a line (end
// of file, a read error, or no CR LF in the block) the position is left where the read put it.
// One host call a line.
inline LineRead READ_TEXT_LINE(FileServices& files, int handle, LineBuffer& line)
{
    return take_lent_line(line, files.lend_line(handle, line.bytes + 1, LINE_WINDOW));
}

// The first run of bytes other than the delimiter; empty when there is none.
std::string_view FIRST_TOKEN(std::string_view text, char delimiter);

} // namespace qel
