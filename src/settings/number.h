// Number conversion: decimal, or hexadecimal with an upper-case H suffix; one sign, one point.
#pragma once

#include "common/cell.h"

#include <cstdint>
#include <string_view>

namespace qel {

// The radix digits are read in. It is 10 on every path; a conversion of a text ending in "H"
// sets 16 for its own length and puts back what it found.
extern Cell NUMBER_BASE;

struct Conversion {
    std::uint32_t value; // modulo 2^32; meaningful only when ok
    bool ok;
};

// A digit's value judged against NUMBER_BASE, or -1 when the character is no digit.
int DIGIT_VALUE(std::uint8_t character);
Conversion DIGITS_TO_INTEGER(const char* characters, std::size_t count);
Conversion TEXT_TO_INTEGER(std::string_view counted_text);

// False for a first character that no number can have: any text beginning with it is rejected
// whatever follows, in base 10 and, under an "H" suffix, in base 16. ("H" alone is the number 0.)
// Always inline: a call for it made QELSET.COM 64 bytes longer and took the DOS read-speed test
// from 117 ticks to 120 (at 500 instructions a millisecond, LINES.COM 45).
[[gnu::always_inline]] constexpr bool can_start_number(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F') || character == 'H'
        || character == '.' || character == '+' || character == '-';
}

// The low 16 bits as the signed cell the settings reader keeps.
constexpr Cell low_cell(std::uint32_t value) { return static_cast<Cell>(static_cast<std::uint16_t>(value)); }

} // namespace qel
