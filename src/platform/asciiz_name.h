// File names as the host wants them: leading blanks dropped, zero-terminated.
#pragma once

#include <string_view>

namespace qel {

// Room for the longest counted string and its terminator; made afresh for every open and create.
struct AsciizName {
    char text[256];
    bool empty() const { return text[0] == '\0'; }
};

AsciizName MAKE_ASCIIZ_NAME(std::string_view counted_name);

} // namespace qel
