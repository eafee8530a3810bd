// The console routines: every character and every text is one write of its own, never buffered,
// so everything printed before an early end has already left the program.
#include "platform/console.h"

#include <algorithm>

namespace qel {

void PUT_TEXT(Console& console, const std::uint8_t* text, std::size_t length)
{
    console.device.write_bytes(console.OUTPUT_HANDLE, text, length);
}

void PRINT_COUNTED(Console& console, std::string_view counted_text)
{
    // Not substr: its bounds check would bring the library's exception machinery into the program.
    const std::string_view text(counted_text.data(), std::min<std::size_t>(counted_text.size(), 255));
    PUT_TEXT(console, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace qel
