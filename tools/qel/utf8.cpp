// UTF-8 well-formedness as Unicode's table 3-7 gives it, and columns counted by code points.
#include "qel/utf8.h"

#include "qel/byte_scan.h"

namespace qel::tool {

namespace {

// The length of the sequence that starts at the byte, or 0 where none may start.
int sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The range the second byte must lie in after the lead, which rules out overlong forms,
// surrogates and code points above U+10FFFF.
bool second_byte_fits(unsigned char lead, unsigned char second)
{
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const int length = sequence_length(lead);
        if (length == 0 || at + static_cast<std::size_t>(length) > bytes.size())
            return false;
        if (length > 1 && !second_byte_fits(lead, static_cast<unsigned char>(bytes[at + 1])))
            return false;
        for (int next = 2; next < length; ++next) {
            if (!is_continuation(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(next)])))
                return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

int character_column(std::string_view line, int byte_column)
{
    if (byte_column < 1 || !has_high_byte(line) || !is_valid_utf8(line))
        return 0;
    const auto before = static_cast<std::size_t>(byte_column - 1);
    int characters = 0;
    for (std::size_t at = 0; at < before && at < line.size(); ++at) {
        if (!is_continuation(static_cast<unsigned char>(line[at])))
            ++characters;
    }
    if (before > line.size())
        characters += static_cast<int>(before - line.size());
    return characters + 1;
}

} // namespace qel::tool
