// The search for a line's end, CR LF, within a block: shared by the hosts that lend lines in place
// and by the seam's own way of lending them, each with the widest search its target has.
#pragma once

#include <bit>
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

// The CR of a usual line's end: the first LF within the count bytes from at (at least one), where
// a CR comes just before it within them. nullptr where there is no LF or the first one has no such CR, a
// line that find_line_end is left to judge. On the i386 (the DOS build) one REPNE SCASB inline,
// which took the DOS read-speed test from 67 ticks with a call to memchr to 59 (LINES.COM 23);
// the direction flag is clear and ES = DS there, as the i386 ABI and the DOS start-up keep them.
[[gnu::always_inline]] inline const std::uint8_t* usual_line_end(const std::uint8_t* at, int count)
{
#if defined(__i386__)
    const std::uint8_t* after = at;
    auto left = static_cast<unsigned>(count);
    bool found;
    asm("repne scasb" : "+D"(after), "+c"(left), "=@ccz"(found) : "a"(LINE_FEED) : "memory");
    const std::uint8_t* const line_feed = after - 1;
#else
    const auto* const line_feed
        = static_cast<const std::uint8_t*>(std::memchr(at, LINE_FEED, static_cast<std::size_t>(count)));
    const bool found = line_feed != nullptr;
#endif
    if (!found)
        return nullptr;
    if (line_feed == at || line_feed[-1] != CARRIAGE_RETURN)
        return nullptr;
    return line_feed - 1;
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

// The CR of a line's end as the block pass finds it, or nullptr where it leaves the line to the
// host: count (at least one) is what its window holds. The i386 (the DOS build) takes the usual
// line alone, with one REPNE SCASB inline; elsewhere it is the first CR LF in the window, as
// lend_line finds it, with the widest search the target has.
[[gnu::always_inline]] inline const std::uint8_t* held_line_end(const std::uint8_t* at, int count)
{
#if defined(__i386__)
    return usual_line_end(at, count);
#else
    const int line_end = find_line_end(at, count);
    return line_end < 0 ? nullptr : at + line_end;
#endif
}

// Whether held_line_end is faster in a window whose size the compiler knows: the search's loop is
// then a fixed one, where REPNE SCASB takes any count in a register.
#if defined(__i386__)
constexpr bool HELD_LINE_END_GAINS_BY_A_KNOWN_WINDOW = false;
#else
constexpr bool HELD_LINE_END_GAINS_BY_A_KNOWN_WINDOW = true;
#endif

// Whether the block pass tells a usual value line from one load of eight bytes: a 64-bit
// little-endian target, as every build but DOS's is.
constexpr bool QUICK_VALUE_LINES
    = HELD_LINE_END_GAINS_BY_A_KNOWN_WINDOW && sizeof(void*) == 8 && std::endian::native == std::endian::little;

} // namespace qel
