// Counted names to wide names. UTF-8 is what the companion hands on from its wide command line;
// the program's own two names are ASCII, which UTF-8 keeps as it is.
#include "platform/windows/wide_name.h"

#include "platform/asciiz_name.h"

#include <windows.h>

namespace qel::windows {

bool make_wide_name(std::string_view counted_name, WideName& wide)
{
    wide.text[0] = L'\0';
    const AsciizName name = MAKE_ASCIIZ_NAME(counted_name);
    if (name.empty())
        return false;
    const int units = ::MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, name.text, -1, wide.text, static_cast<int>(std::size(wide.text)));
    if (units <= 0) {
        wide.text[0] = L'\0';
        return false;
    }
    return true;
}

} // namespace qel::windows
