// Scans that every line of a settings file passes through, sixteen bytes at a time: most lines
// have none of the bytes looked for, and a search byte by byte would cost more than reading them.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel::tool {

// Whether the text holds a CR or an LF.
inline bool has_line_end_byte(std::string_view text)
{
    const char* bytes = text.data();
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i carriage_returns = _mm_set1_epi8('\r');
    const __m128i line_feeds = _mm_set1_epi8('\n');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i found
            = _mm_or_si128(_mm_cmpeq_epi8(chunk, carriage_returns), _mm_cmpeq_epi8(chunk, line_feeds));
        if (_mm_movemask_epi8(found) != 0)
            return true;
    }
#endif
    for (; at < text.size(); ++at) {
        if (bytes[at] == '\r' || bytes[at] == '\n')
            return true;
    }
    return false;
}

// Whether the text holds a byte above ASCII.
inline bool has_high_byte(std::string_view text)
{
    const char* bytes = text.data();
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16) {
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at))) != 0)
            return true;
    }
#endif
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return true;
    }
    return false;
}

} // namespace qel::tool
