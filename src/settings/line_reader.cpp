// A line's first token. (The line reader itself, inline in its header, keeps nothing between
// calls: the file position is its only cursor, left by the host just past each line's LF.)
#include "settings/line_reader.h"

namespace qel {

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
