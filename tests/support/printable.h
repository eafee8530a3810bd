// Bytes shown as a quoted text a reader and a test list can both take: a parameterised case's
// printed value becomes part of its name in ctest, where a NUL would cut it short and a tab or a
// byte above 127 would make a name no filter can give.
#pragma once

#include <string>
#include <string_view>

namespace qel::test {

// Printable ASCII as it is, quote and backslash escaped, the rest as C writes them: \t, \r, \n,
// \0, or \x and two upper-case hexadecimal digits.
inline std::string quoted(std::string_view bytes)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string text = "\"";
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\')
            text += { '\\', character };
        else if (byte >= ' ' && byte <= '~')
            text += character;
        else if (character == '\t')
            text += "\\t";
        else if (character == '\r')
            text += "\\r";
        else if (character == '\n')
            text += "\\n";
        else if (character == '\0')
            text += "\\0";
        else
            text += { '\\', 'x', HEX[byte >> 4], HEX[byte & 0xF] };
    }
    return text + '"';
}

} // namespace qel::test
