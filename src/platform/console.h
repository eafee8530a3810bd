// Console output: one character, a text, a counted string and the new line, written unbuffered.
#pragma once

#include "common/cell.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel {

// Where console bytes go. Every call is one write to the host, made at once; a failed or short
// write is ignored by the caller, so the device need report nothing.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    virtual void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) = 0;
};

// The console routines. OUTPUT_HANDLE is the standard output for the whole run.
struct Console {
    ConsoleDevice& device;
    int OUTPUT_HANDLE = 1;
};

// In line where they are called, where the build is for speed: each was a call of its own, and
// a run on the example took 66 user instructions more for its six new lines. A build for size
// leaves it to the compiler: in line everywhere, they made QELSET.COM 256 bytes longer with g++.
#if defined(__OPTIMIZE_SIZE__)
inline void PUT_CHAR(Console& console, Cell character)
#else
[[gnu::always_inline]] inline void PUT_CHAR(Console& console, Cell character)
#endif
{
    const auto byte = static_cast<std::uint8_t>(character & 0xFF);
    console.device.write_bytes(console.OUTPUT_HANDLE, &byte, 1);
}

void PUT_TEXT(Console& console, const std::uint8_t* text, std::size_t length);
void PRINT_COUNTED(Console& console, std::string_view counted_text);

#if defined(__OPTIMIZE_SIZE__)
inline void CR(Console& console)
#else
[[gnu::always_inline]] inline void CR(Console& console)
#endif
{
    PUT_CHAR(console, 13);
    PUT_CHAR(console, 10);
}

} // namespace qel
