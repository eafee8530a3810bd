// The line reader keeps nothing between calls: the file position is its only cursor, left by the
// host just past each line's LF so that the next read starts there.
#include "settings/line_reader.h"

namespace qel {

LineRead READ_TEXT_LINE(FileServices& files, int handle, LineBuffer& line)
{
    const LentLine lent = files.lend_line(handle, line.bytes + 1, LINE_WINDOW);
    line.block = lent.block;
    line.bytes[0] = static_cast<std::uint8_t>(lent.line_end < 0 ? 0 : lent.line_end);
    return { lent.line_end >= 0, lent.length };
}

std::string_view FIRST_TOKEN(std::string_view text, char delimiter)
{
    const char* start = text.data();
    const char* const end = start + text.size();
    while (start != end && *start == delimiter)
        ++start;
    const char* stop = start;
    while (stop != end && *stop != delimiter)
        ++stop;
    return { start, static_cast<std::size_t>(stop - start) };
}

} // namespace qel
