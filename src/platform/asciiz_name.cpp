// Turning a counted file name into the zero-terminated copy that the host's calls take.
#include "platform/asciiz_name.h"

#include <algorithm>
#include <cstring>

namespace qel {

AsciizName MAKE_ASCIIZ_NAME(std::string_view counted_name)
{
    // Not substr: its bounds check would bring the library's exception machinery into the program.
    std::string_view name(counted_name.data(), std::min<std::size_t>(counted_name.size(), 255));
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    AsciizName copy;
    // Trailing blanks stay: the name is handed on otherwise unchanged.
    std::memcpy(copy.text, name.data(), name.size());
    copy.text[name.size()] = '\0';
    return copy;
}

} // namespace qel
