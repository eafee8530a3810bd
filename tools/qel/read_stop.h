// Why the compiler could not read a line: said from the bytes the reader read for it.
#pragma once

#include "qel/diagnostics.h"
#include "settings/observer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::tool {

// What had been read before the stop, for the message about a file that ends too soon.
struct SectionHistory {
    std::array<std::uint32_t, 4> opened_at {};     // marker line of sections 1 to 3; 0 when not opened
    std::array<std::uint32_t, 4> last_value_at {}; // line of each section's last value so far
    std::uint32_t negative_value_line = 0;         // the first negative number read as a value
    int negative_value_section = 0;
};

// The error for the first line the reader could not have. The reader decided that the line could
// not be read; this only looks at the bytes to say why. file_bytes is the whole file.
Diagnostic explain_stop(const ReadStop& stop, std::string_view file_bytes, const SectionHistory& history);

} // namespace qel::tool
