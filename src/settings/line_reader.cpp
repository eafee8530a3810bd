// The line reader keeps nothing between calls: the file position is its only cursor, moved back
// after each line so that the next read starts just past the line's LF.
#include "settings/line_reader.h"

#include <cstring>

namespace qel {

namespace {

// The offset of the first CR that the LF right after it follows, both within the block, or -1.
int find_line_end(const std::uint8_t* block, int length)
{
    const std::uint8_t* cursor = block;
    const std::uint8_t* const last = block + length - 1; // a CR here has no LF after it
    while (cursor < last) {
        const void* found = std::memchr(cursor, 13, static_cast<std::size_t>(last - cursor));
        if (!found)
            return -1;
        cursor = static_cast<const std::uint8_t*>(found);
        if (cursor[1] == 10)
            return static_cast<int>(cursor - block);
        ++cursor;
    }
    return -1;
}

} // namespace

LineRead READ_TEXT_LINE(FileServices& files, int handle, LineBuffer& line)
{
    int length = files.READ_FILE_BLOCK(handle, line.bytes + 1, LINE_WINDOW, line.block);
    if (length < 0)
        length = 0;
    line.bytes[0] = 0;
    if (length == 0)
        return { false, 0 };
    const int line_end = find_line_end(line.block, length);
    if (line_end < 0)
        return { false, length };
    files.SEEK_FILE(handle, line_end + 2 - length, FROM_CURRENT);
    line.bytes[0] = static_cast<std::uint8_t>(line_end);
    return { true, length };
}

std::string_view FIRST_TOKEN(std::string_view text, char delimiter)
{
    const std::size_t start = text.find_first_not_of(delimiter);
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find(delimiter, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace qel
