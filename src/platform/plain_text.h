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
#if defined(__SSE2__)
    // Compared as signed bytes, those above ASCII are negative: one compare finds both kinds. A
    // line of 16 bytes or more ends with a compare of its last 16, which may overlap the one before.
    const __m128i blanks = _mm_set1_epi8(' ');
    const auto below = [&](int at) {
        return _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), blanks);
    };
    if (length >= 16) {
        __m128i found = below(length - 16);
        for (int at = 0; at + 16 < length; at += 16)
            found = _mm_or_si128(found, below(at));
        return _mm_movemask_epi8(found) == 0;
    }
    if (readable >= 16)
        return (static_cast<unsigned>(_mm_movemask_epi8(below(0))) & ((1u << length) - 1)) == 0;
#else
    (void)readable;
#endif
    for (int at = 0; at < length; ++at) {
        if (text[at] < 0x20 || text[at] >= 0x80)
            return false;
    }
    return true;
}

} // namespace qel
