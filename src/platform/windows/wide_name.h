// File names as Windows wants them: the name with its leading blanks dropped, read as UTF-8 and
// made wide, zero-terminated, of at most 255 UTF-16 units.
#pragma once

#include <cstddef>
#include <string_view>

namespace qel::windows {

// The most UTF-16 units a name may have, as the counted names the program is made of have at most
// 255 characters; and the most UTF-8 bytes they can be written in.
constexpr int MAX_NAME_UNITS = 255;
constexpr std::size_t MAX_NAME_BYTES = 3 * MAX_NAME_UNITS;

struct WideName {
    wchar_t text[MAX_NAME_UNITS + 1];
    bool empty() const { return text[0] == L'\0'; }
};

// False, with an empty name, for a name that is empty, all blanks, no UTF-8, or longer.
bool make_wide_name(std::string_view counted_name, WideName& wide);

} // namespace qel::windows
