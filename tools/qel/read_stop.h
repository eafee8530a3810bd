// Why the compiler could not read a line: said from the bytes the reader read for it.
#pragma once

#include "qel/diagnostics.h"
#include "settings/observer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qel::tool {

// What had been read before the stop, for the message about a file that ends too soon.
struct SectionHistory {
    std::array<std::uint32_t, 4> opened_at {};     // marker line of sections 1 to 3; 0 when not opened
    std::array<std::uint32_t, 4> last_value_at {}; // line of each section's last value so far
    std::uint32_t negative_value_line = 0;         // the first negative number read as a value
    int negative_value_section = 0;
    std::uint32_t look_alike_marker_line = 0; // the first line that would be a marker but for a look-alike
    std::string_view look_alike_name;
};

// The length of a line the window could not hold, found by reading on from the stop.
struct LineLength {
    std::uint64_t characters; // up to its CR LF, or to where reading on ended
    bool ended;               // a CR LF was found
    bool at_least;            // reading on gave up before the line's end: it is longer still
};

// The error for the first line the reader could not have. The reader decided that the line could
// not be read; this only looks at the bytes to say why. measure reads on past the block, and is
// only called for a line too long for the window.
Diagnostic explain_stop(
    const ReadStop& stop, const SectionHistory& history, const std::function<LineLength()>& measure);

} // namespace qel::tool
