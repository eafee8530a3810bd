// File names as Windows wants them: the counted name with its leading blanks dropped, read as
// UTF-8 and made wide, zero-terminated.
#pragma once

#include <string_view>

namespace qel::windows {

struct WideName {
    wchar_t text[256]; // a counted name has at most 255 bytes, so at most 255 UTF-16 units
    bool empty() const { return text[0] == L'\0'; }
};

// False, with an empty name, for a name that is empty, all blanks, or no UTF-8.
bool make_wide_name(std::string_view counted_name, WideName& wide);

} // namespace qel::windows
