// Counted names to wide names. UTF-8 is what the companion hands on from its wide command line;
// the program's own two names are ASCII, which UTF-8 keeps as it is. Windows counts a name's
// length in UTF-16 units, so the limit is counted in those, not in the UTF-8 bytes.
#include "platform/windows/wide_name.h"

#include <windows.h>

namespace qel::windows {

bool make_wide_name(std::string_view counted_name, WideName& wide)
{
    wide.text[0] = L'\0';
    std::string_view name = counted_name;
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    if (name.empty() || name.size() > MAX_NAME_BYTES)
        return false;
    // Without room for the terminator the conversion fails, as it does for a name that is no UTF-8.
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
        static_cast<int>(name.size()), wide.text, static_cast<int>(std::size(wide.text)) - 1);
    if (units <= 0) {
        wide.text[0] = L'\0';
        return false;
    }
    wide.text[units] = L'\0';
    return true;
}

} // namespace qel::windows
