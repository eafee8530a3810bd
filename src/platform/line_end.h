// The search for a line's end, CR LF, within a block: shared by the hosts that lend lines in place
// and by the seam's own way of lending them, each with the widest search its target has.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel {

constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::uint8_t LINE_FEED = 10;

// The offset of the first CR that an LF follows, both within the block's length bytes, or -1.
// memchr finds each LF, which comes once a line, with a string instruction where the target has
// nothing wider; the CR before it is then checked.
inline int find_line_end_from(const std::uint8_t* block, int position, int length)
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

inline int find_line_end_plain(const std::uint8_t* block, int length)
{
    return find_line_end_from(block, 0, length);
}

#if defined(__SSE2__)
// Sixteen bytes compared at a time: a short line is found with one load and no call. A wider
// search with run-time CPU detection measured no faster on a 100 MB file.
inline int find_line_end_sse2(const std::uint8_t* block, int length)
{
    const __m128i line_feeds = _mm_set1_epi8(static_cast<char>(LINE_FEED));
    int position = 0;
    for (; position + 16 <= length; position += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + position));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feeds)));
        for (; found; found &= found - 1) {
            const int line_feed = position + __builtin_ctz(found);
            if (line_feed > 0 && block[line_feed - 1] == CARRIAGE_RETURN)
                return line_feed - 1;
        }
    }
    return find_line_end_from(block, position, length);
}

inline int find_line_end(const std::uint8_t* block, int length) { return find_line_end_sse2(block, length); }
#else
inline int find_line_end(const std::uint8_t* block, int length) { return find_line_end_plain(block, length); }
#endif

} // namespace qel
