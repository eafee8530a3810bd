// Number conversion. The point does not scale the value (1.5 reads as 15) and too many digits
// wrap modulo 2^32 instead of failing: settings files written for the old tool rely on both.
#include "settings/number.h"

namespace qel {

Cell NUMBER_BASE = 10;

int DIGIT_VALUE(std::uint8_t character)
{
    int value = -1;
    if (character >= '0' && character <= '9')
        value = character - '0';
    else if (character >= 'A')
        value = character - 55; // lower case lands at 42 and above, never a digit
    return value < NUMBER_BASE ? value : -1;
}

Conversion DIGITS_TO_INTEGER(const char* characters, std::size_t count)
{
    std::uint32_t value = 0;
    if (count == 0)
        return { 0, true };
    bool negative = false;
    if (characters[0] == '-' || characters[0] == '+') {
        negative = characters[0] == '-';
        ++characters;
        --count;
        if (count == 0)
            return { 0, false };
    }
    bool point_seen = false;
    const auto radix = static_cast<std::uint32_t>(NUMBER_BASE);
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = DIGIT_VALUE(static_cast<std::uint8_t>(characters[i]));
        if (digit >= 0) {
            value = value * radix + static_cast<std::uint32_t>(digit);
        } else if (characters[i] == '.' && !point_seen) {
            point_seen = true;
        } else {
            return { 0, false };
        }
    }
    return { negative ? 0u - value : value, true };
}

Conversion TEXT_TO_INTEGER(std::string_view counted_text)
{
    if (!counted_text.empty() && counted_text.back() == 'H') {
        const Cell saved_base = NUMBER_BASE;
        NUMBER_BASE = 16;
        const Conversion result = DIGITS_TO_INTEGER(counted_text.data(), counted_text.size() - 1);
        NUMBER_BASE = saved_base;
        return result;
    }
    return DIGITS_TO_INTEGER(counted_text.data(), counted_text.size());
}

} // namespace qel
