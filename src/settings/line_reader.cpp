// The line reader keeps nothing between calls: the file position is its only cursor, moved back
// after each line so that the next read starts just past the line's LF.
#include "settings/line_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel {

namespace {

constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::uint8_t LINE_FEED = 10;

// Checks the LFs among the bytes flagged in found (bit k: block[position + k] is LF) for a CR
// just before; gives the offset of that CR, or -1.
[[maybe_unused]] inline int first_pair(const std::uint8_t* block, int position, unsigned found)
{
    for (; found; found &= found - 1) {
        const int line_feed = position + __builtin_ctz(found);
        if (line_feed > 0 && block[line_feed - 1] == CARRIAGE_RETURN)
            return line_feed - 1;
    }
    return -1;
}

// The bytes the vector compares leave, or the whole block where there are none: memchr finds each
// LF, with a string instruction where the target has nothing wider.
int find_in_tail(const std::uint8_t* block, int position, int length)
{
    const std::uint8_t* at = block + position;
    const std::uint8_t* const end = block + length;
    while (at != end) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, LINE_FEED, static_cast<std::size_t>(end - at)));
        if (!at)
            return -1;
        if (at != block && at[-1] == CARRIAGE_RETURN)
            return static_cast<int>(at - block) - 1;
        ++at;
    }
    return -1;
}

} // namespace

// A wider search with run-time CPU detection measured no faster on a 100 MB file, so the build's
// own target decides: SSE2 wherever it has it, and the plain search elsewhere.
int find_line_end_plain(const std::uint8_t* block, int length) { return find_in_tail(block, 0, length); }

#if defined(__SSE2__)
int find_line_end_sse2(const std::uint8_t* block, int length)
{
    const __m128i line_feeds = _mm_set1_epi8(static_cast<char>(LINE_FEED));
    int position = 0;
    for (; position + 16 <= length; position += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + position));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feeds)));
        const int pair = first_pair(block, position, found);
        if (pair >= 0)
            return pair;
    }
    return find_in_tail(block, position, length);
}
#endif

namespace {

// Looks for the LF, which comes once a line; the CR before it is then checked.
int find_line_end(const std::uint8_t* block, int length)
{
#if defined(__SSE2__)
    return find_line_end_sse2(block, length);
#else
    return find_line_end_plain(block, length);
#endif
}

} // namespace

LineRead READ_TEXT_LINE(FileServices& files, int handle, LineBuffer& line)
{
    int length = files.read_file_block(handle, line.bytes + 1, LINE_WINDOW, line.block);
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
