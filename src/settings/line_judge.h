// How the settings reader judges a line where it lies, with no observer to tell: the number
// of a line found, and the block pass over the bytes the host holds. Shared by the reader and
// its pass over quiet lines.
#pragma once

#include "common/cell.h"
#include "platform/file_services.h"
#include "platform/line_end.h"
#include "settings/number.h"
#include "settings/settings_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel::line_judge {

// A word that is neither a comment's first word nor plain decimal digits: the line's number as
// FIRST_TOKEN and TEXT_TO_INTEGER give it, not ok for a text line. Rare, so kept out of the
// per-line path; the result comes back in registers, so that the line's number stays in them.
[[gnu::noinline]] inline Conversion converted_number(const char* start, const char* end)
{
    if (*start == '-') {
        // A marker's usual form, a minus and decimal digits up to a blank or the CR at end:
        // converted in full, each of the example's three cost its run about 100 user
        // instructions more.
        std::uint32_t value = 0;
        const char* at = start + 1;
        while (*at >= '0' && *at <= '9')
            value = value * 10 + static_cast<std::uint32_t>(*at++ - '0');
        if (at != start + 1 && (*at == ' ' || at == end))
            return { 0u - value, true };
    }
    return TEXT_TO_INTEGER(FIRST_TOKEN({ start, static_cast<std::size_t>(end - start) }, ' '));
}

// Inline, so that the number stays in a register: a call for it took the DOS read-speed test
// from 57 ticks to 59 with g++ and from 65 to 67 with clang++ (LINES.COM 23), and made
// QELSET.COM 64 and 88 bytes longer.
[[gnu::always_inline]] inline bool converted(const char* start, const char* end, std::uint32_t& number)
{
    const Conversion conversion = converted_number(start, end);
    number = conversion.value;
    return conversion.ok;
}

// The first byte of a line found, the text from at to end, that is not a blank: its CR where
// there is none. A word of blanks at a time while one fits before the CR: lines of 8 blanks took
// 1.64 times the least-work line finder's time with the blanks passed one by one.
[[gnu::always_inline]] inline const char* past_blanks(const char* at, const char* end)
{
    if (*at == ' ') {
        using Word = std::size_t;
        constexpr Word BLANKS = ~Word { 0 } / 0xFF * ' ';
        for (Word word = 0; end - at >= static_cast<std::ptrdiff_t>(sizeof word); at += sizeof word) {
            std::memcpy(&word, at, sizeof word);
            if (word != BLANKS)
                break;
        }
        while (*at == ' ')
            ++at;
    }
    return at;
}

// The number of a line found, the text from at to end, as FIRST_TOKEN and TEXT_TO_INTEGER give
// it where no observer needs the token: false for a text line. The usual lines are each judged
// in one pass, in registers: a comment's first word starts with a character no number starts
// with, or with a letter and does not end in H (in base 10 a letter is no digit, so only the H
// suffix makes such a word a number), and a value is decimal digits up to a blank or the end.
// The CR at end, which every line found has, stops each scan but the word's, so that none
// counts the bytes left. On DOS's read-speed test each of these paid: judging a word that starts
// with A to F or H by its last letter (as a quarter of its comments' first words do) took it
// from 69 ticks to 59 (at 1000 instructions a millisecond, LINES.COM 23 ticks), the digits' end
// told by what is left of the last character from 119 to 117 (at 500, LINES.COM 45).
[[gnu::always_inline]] inline bool unobserved_number(const char* at, const char* end, std::uint32_t& number)
{
    at = past_blanks(at, end);
    const char* const start = at;
    if (NUMBER_BASE != 10)
        return converted(start, end, number);
    // What is left of a character once '0' is taken from it: a digit below 10, a blank or a CR
    // at these two values.
    constexpr std::uint32_t BLANK_LEFT = static_cast<std::uint32_t>(' ') - '0';
    constexpr std::uint32_t CR_LEFT = static_cast<std::uint32_t>(CARRIAGE_RETURN) - '0';
    std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at)) - '0';
    if (digit <= 9) {
        std::uint32_t value = 0;
        do {
            value = value * 10 + digit; // modulo 2^32, as the conversion wraps
            digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*++at)) - '0';
        } while (digit <= 9);
        if (digit == BLANK_LEFT || (digit == CR_LEFT && at == end)) {
            number = value;
            return true;
        }
        return converted(start, end, number);
    }
    if (at == end) { // an empty or blank line: the empty token, the number 0
        number = 0;
        return true;
    }
    if (!can_start_number(*at))
        return false;
    if (*at >= 'A') {
        while (at != end && *at != ' ')
            ++at;
        if (at[-1] != 'H')
            return false;
    }
    return converted(start, end, number);
}

// The length of a value line in its usual form, up to six decimal digits and then its CR LF,
// told from the eight bytes at at, which the caller holds, with no search for the line's end and
// no walk over its digits: with the value in number, or -1 for any other line, which the usual
// path judges, and for every line on a target that QUICK_VALUE_LINES leaves out. Each byte's
// difference from '0' is 0 to 9 for a digit alone; the first byte that is no digit is found
// exactly, since nothing below it carries into it. An empty line is the number 0, as the usual
// path has it. Without it, and without the values' pass of their own that it brings, the
// example's run took 48,921 user instructions against 46,917.
[[gnu::always_inline]] inline int quick_value_line(const std::uint8_t* at, std::uint32_t& number)
{
    if (!QUICK_VALUE_LINES)
        return -1;
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    constexpr std::uint64_t EACH = ~std::uint64_t { 0 } / 0xFF;
    const std::uint64_t digits = word ^ (EACH * '0');
    const std::uint64_t no_digits = ((digits + EACH * 0x76) | digits) & (EACH * 0x80);
    // Eight bits for each digit before the first byte that is none; eight digits count as seven,
    // and a CR LF that does not fit in the word fails the test below.
    const auto digit_bits = static_cast<unsigned>(__builtin_ctzll(no_digits | std::uint64_t { 1 } << 63)) - 7;
    constexpr std::uint64_t CR_LF = CARRIAGE_RETURN | LINE_FEED << 8;
    if (((word >> digit_bits) & 0xFFFF) != CR_LF)
        return -1;
    std::uint32_t value = 0;
#pragma GCC unroll 6
    for (unsigned bits = 0; bits != 48; bits += 8) {
        if (bits == digit_bits)
            break;
        value = value * 10 + static_cast<std::uint32_t>((digits >> bits) & 0xFF);
    }
    number = value;
    return static_cast<int>(digit_bits / 8);
}

// The line count and offset the observer's events carry, kept only while there is one: a line
// of length bytes and its CR LF read.
[[gnu::always_inline]] inline void count_line(SettingsReader& reader, int length)
{
    if (reader.observer) {
        ++reader.next_line_number;
        reader.next_offset += static_cast<std::uint32_t>(length) + 2u;
    }
}

// What the block pass makes of a line: passed over, the line that ends the pass (its number
// taken, the position just past it), or a line left to the usual path.
enum class Verdict : std::uint8_t { Pass, Take, Leave };

// Where a block pass stopped: just past the line taken when ends, else at the first line left.
struct HeldStop {
    const std::uint8_t* stop;
    bool ends;
};

// The one block pass: the lines of the bytes the host holds, from at to end, each found as
// lend_line finds it, with no host call and nothing but the line's bytes in memory, judged by
// judge(text, line_end, number) and counted where an observer is told of the rest. A line's end
// found within the held bytes and its window is the one lend_line finds, however much of the
// window the host holds, since lend_line's window starts with those same bytes; a line whose end
// the search does not find there (see held_line_end) is left to the host. Lines near the end of
// what is held are judged here too: a pass that left every window reaching past the held bytes to
// lend_line judged none of a file shorter than a window, and the example's run took 7,100 user
// instructions in the reader. On DOS's read-speed test (1000 instructions a millisecond, LINES.COM
// 23 ticks) the pass took QELSET.COM from 96 ticks with a host call a line to 57; on 100 MB files
// line by line took 1.17 times the least-work line finder's time on empty lines, 1.64 on lines of
// 8 blanks and 1.65 on numbers before the first marker, and qel check, told of the lines it hears,
// 1.55, 1.31 and 1.95 times the program's once the quiet lines were passed so.
template <bool Counted, typename Judge>
[[gnu::always_inline]] inline HeldStop pass_held_lines(
    SettingsReader& reader, const std::uint8_t* at, const std::uint8_t* end, Judge judge)
{
    if (at == end)
        return { at, false };
    // While the whole window is held, as it is on all but a block's last lines, one test a line
    // tells when that ends: the window worked out anew on every line took the DOS read-speed test
    // from 57 ticks to 63 (LINES.COM 23).
    const bool whole = end - at >= LINE_WINDOW;
    const std::uint8_t* const last_whole = whole ? end - LINE_WINDOW : at; // the last start whose window is held
    if constexpr (HELD_LINE_END_GAINS_BY_A_KNOWN_WINDOW) {
        // The lines whose whole window is held have a loop of their own, where the search's size
        // is a constant: with it in a register, the program took 11 % more user instructions on
        // lines of 8 blanks.
        const auto judged = [&](int window) {
            const std::uint8_t* const line_end = held_line_end(at, window);
            if (!line_end)
                return Verdict::Leave;
            std::uint32_t number = 0;
            const Verdict verdict
                = judge(reinterpret_cast<const char*>(at), reinterpret_cast<const char*>(line_end), number);
            if (verdict != Verdict::Leave) {
                if (Counted)
                    count_line(reader, static_cast<int>(line_end - at));
                at = line_end + 2;
            }
            return verdict;
        };
        while (whole && at <= last_whole) {
            const Verdict verdict = judged(LINE_WINDOW);
            if (verdict != Verdict::Pass)
                return { at, verdict == Verdict::Take };
        }
        while (at != end) {
            const Verdict verdict = judged(static_cast<int>(end - at));
            if (verdict != Verdict::Pass)
                return { at, verdict == Verdict::Take };
        }
    } else {
        // One loop, the line judged in it: REPNE SCASB takes any count, and on DOS a loop of its
        // own took the read-speed test to 79 ticks with g++, and the judging through a call
        // inlined, as above, to 67 with clang++ (from 63).
        int window = whole ? LINE_WINDOW : static_cast<int>(end - at);
        for (;;) {
            if (at > last_whole) [[unlikely]] {
                if (at == end)
                    break;
                window = static_cast<int>(end - at);
            }
            const std::uint8_t* const line_end = held_line_end(at, window);
            if (!line_end)
                break;
            std::uint32_t number = 0;
            const Verdict verdict
                = judge(reinterpret_cast<const char*>(at), reinterpret_cast<const char*>(line_end), number);
            if (verdict == Verdict::Leave)
                break;
            if (Counted)
                count_line(reader, static_cast<int>(line_end - at));
            at = line_end + 2;
            if (verdict == Verdict::Take)
                return { at, true };
        }
    }
    return { at, false };
}

} // namespace qel::line_judge
