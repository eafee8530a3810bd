// The test for plain text, blanks and visible ASCII only: what the reader asks of each line an
// onlooker has nothing to say about, with the widest test its target has.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel {

// Whether the length bytes at text hold no control byte and no byte above ASCII. Up to readable
// bytes from text may be looked at, so that a short line is judged with one 16-byte compare.
inline bool is_plain_text(const std::uint8_t* text, int length, int readable)
{
    int at = 0;
#if defined(__SSE2__)
    // Compared as signed bytes, those above ASCII are negative: one compare finds both kinds.
    const __m128i blanks = _mm_set1_epi8(' ');
    for (; at < length && at + 16 <= readable; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        auto below = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, blanks)));
        if (length - at < 16)
            below &= (1u << (length - at)) - 1;
        if (below != 0)
            return false;
    }
#endif
    for (; at < length; ++at) {
        if (text[at] < 0x20 || text[at] >= 0x80)
            return false;
    }
    return true;
}

} // namespace qel
