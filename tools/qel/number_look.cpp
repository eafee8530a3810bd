// Looking at a rejected token for the digit that suggests a number.
#include "qel/number_look.h"

namespace qel::tool {

bool looks_like_number(std::string_view token)
{
    std::size_t at = 0;
    while (at < token.size() && (token[at] == '\t' || token[at] == '\v' || token[at] == '\f'))
        ++at;
    if (at < token.size() && (token[at] == '-' || token[at] == '+'))
        ++at;
    if (at < token.size() && token[at] == '.')
        ++at;
    return at < token.size() && token[at] >= '0' && token[at] <= '9';
}

} // namespace qel::tool
